// Resource numbers of korvane, the IDE: what res/korvane.rc defines and the
// code reads by number (strings, icons). Command numbers are in
// src/ide/CommandIds.h; those that have a string here are repeated only
// where the string table needs them.
#pragma once

// Menu, icon, accelerator table, toolbar and title of the main frame.
#define IDR_MAINFRAME 128
// Document templates; each has an empty document string.
#define IDR_TXTTYPE 129
#define IDR_IMAGETYPE 130
#define IDR_HEXTYPE 131
#define IDR_SETUPTYPE 132
// Toolbar images of the commands that are not on the main toolbar.
#define IDR_TOOLBAR_EXTRA 137
// Images of the project panes and the project property document, and the
// property form's header page (an HTML resource).
#define IDI_FOLDER_CLOSED 135
#define IDI_FOLDER_OPEN 136
#define IDI_PROJECT_PROPERTY 140
#define IDI_STYLE 142
#define IDR_HEADER_PAGE 145
#define IDI_NO_ICON 148
// The Test Project command's toolbar and menu image.
#define IDI_TEST_PROJECT 150
#define IDI_PROJECT_ROOT 57664
// Pane icons of the docking panes.
#define IDB_PANE_ICONS 130

#define IDD_ABOUTBOX 100
#define IDP_OLE_INIT_FAILED 100

// Pane captions (string of the pane's id).
#define IDS_PANE_PROJECT_FOLDER 4000
#define IDS_PANE_PROJECT_FILES 4001

// The UI kit's customize texts.
#define IDS_KIT_NEW_MENU 9162
#define IDS_KIT_ALL_COMMANDS 9169
#define IDS_KIT_BUILTIN_MENUS 9174

// Command prompts: "<status prompt>\n<tool tip>".
#define IDS_CMD_NEW_PROJECT 32771
#define IDS_CMD_TEST_PROJECT 32774
#define IDS_CMD_TEST_DOCUMENT 32775
#define IDS_CMD_PROJECT_PROPERTY 32776
#define IDS_CMD_BUILD_PROJECT 32777
#define IDS_CMD_PROJECT_STOP 32782
#define IDS_CMD_DOCUMENT_STOP 32783
#define IDS_CMD_OPEN_PROJECT 32788
#define IDS_CMD_SAVE_PROJECT 32789
#define IDS_CMD_SETUP_GLOBAL_PARAMS 32791
#define IDS_CMD_DONT_EXCLUDED_VIEW 32793
#define IDS_CMD_EXCLUDED_FROM_BUILD 32795
#define IDS_CMD_DONT_EXCLUDED_FROM_BUILD 32796
#define IDS_CMD_CHECK_PHP_INI 32802
#define IDS_CMD_CUSTOMIZE 35001

// The class library's texts.
#define AFX_IDS_APP_TITLE 57344
#define AFX_IDS_IDLEMESSAGE 57345
#define AFX_IDS_OPENFILE 61440
#define AFX_IDS_ALLFILTER 61442
#define AFX_IDP_PARSE_INT 61712

// korvane's own messages.
#define IDS_NEED_PROJECT_NAME 62001
#define IDS_NEED_PROJECT_FOLDER 62002
#define IDS_FILE_CHANGED_RELOAD 62003
#define IDS_PROJECT_PROPERTY 62004
#define IDS_ICON_FILTER 62005
#define IDS_NOT_AN_ICON 62006
#define IDS_EXCLUDED_CAPTION 62007
#define IDS_EXCLUDED_DESCRIPTION 62008
#define IDS_PROJECT_FILTER 62009
#define IDS_VERSION_FORMAT_ERROR 62010
#define IDS_BUILD_START 62011
#define IDS_BUILD_COMPILED 62012
#define IDS_BUILD_SUCCESS 62013
#define IDS_NEED_DES_FOLDER 62014
#define IDS_DES_FOLDER_FAILED 62015
#define IDS_PHPINI_HINT 62075
#define IDS_VERSION_TEXT 62084
#define IDS_NOT_A_PROJECT 62100
#define IDS_PROJECT_SAVE_FAILED 62101
#define IDS_PROJECT_SAVE_FAILED_EXIT 62102
#define IDS_PROJECT_SAVE_FAILED_KEPT 62103
#define IDS_PROJECT_REFUSED 62104
#define IDS_BUILD_FAILED 62105
#define IDS_TEST_START_FAILED 62106
// The build's refusals of its output folder.
// What the build says of values and files that it cannot build in.
#define IDS_BUILD_VALUE_TOO_LONG_TABLE 62130
#define IDS_BUILD_VALUE_TOO_LONG_VERSION 62131
#define IDS_BUILD_NOT_PACKED 62132
#define IDS_BUILD_EXCLUDED_NOT_REGULAR 62133
#define IDS_BUILD_SITE_FILE_NOT_REGULAR 62134
#define IDS_BUILD_ICON_NOT_REGULAR 62135
#define IDS_BUILD_SPLASH_NOT_REGULAR 62136
#define IDS_BUILD_SITE_LINK_LOOP 62138
#define IDS_BUILD_SITE_LINK_TO_DESTINATION 62139
#define IDS_EXCLUSION_NOT_REGULAR 62137
#define IDS_FILE_KIND_MISSING 62140
#define IDS_FILE_KIND_NOTHING 62141
#define IDS_FILE_KIND_REGULAR 62142
#define IDS_FILE_KIND_FOLDER 62143
#define IDS_FILE_KIND_PIPE 62144
#define IDS_FILE_KIND_SOCKET 62145
#define IDS_FILE_KIND_CHARACTER_DEVICE 62146
#define IDS_FILE_KIND_BLOCK_DEVICE 62147
#define IDS_FILE_KIND_LINK_TO 62148
// The build's refusals of its output folder.
#define IDS_BUILD_TITLE_IS_OWN_FOLDER 62110
#define IDS_BUILD_TITLE_IS_WORK_NAME 62111
#define IDS_BUILD_OUTPUT_IN_SOURCE 62112
#define IDS_BUILD_OUTPUT_BUSY 62113
#define IDS_BUILD_LEFTOVER_IN_WAY 62114
#define IDS_BUILD_LOCK_FAILED 62115
#define IDS_BUILD_PLACE_FAILED 62116
// The project's file as a document, and a test run of a project without one.
#define IDS_PROJECT_FILE_NOT_OPENED 62160
#define IDS_TEST_NEEDS_PROJECT_FILE 62161
// What the build says when it cannot look at, make, write or copy what it
// needs, and the text of the marker it writes into every output.
#define IDS_BUILD_OUTPUT_UNREADABLE 62170
#define IDS_BUILD_OUTPUT_NOT_FOLDER 62171
#define IDS_BUILD_OUTPUT_NOT_EARLIER 62172
#define IDS_BUILD_FOLDER_NOT_CREATED 62173
#define IDS_BUILD_FILE_NOT_WRITTEN 62174
#define IDS_BUILD_OUTPUT_MARKER_TEXT 62175
#define IDS_BUILD_TITLE_NOT_A_NAME 62176
#define IDS_BUILD_OUTPUT_HOLDS 62177
#define IDS_BUILD_HELD_SITE_FOLDER 62178
#define IDS_BUILD_HELD_IDE_FOLDER 62179
#define IDS_BUILD_HELD_PROJECT_FOLDER 62180
#define IDS_BUILD_HELD_HOME_FOLDER 62181
#define IDS_BUILD_HELD_ROOT_FOLDER 62182
#define IDS_BUILD_DESTINATION_NOT_FULL 62183
#define IDS_BUILD_NO_SITE_FOLDER 62184
#define IDS_BUILD_SITE_NOT_FOLDER 62185
#define IDS_BUILD_SITE_NOT_READ 62186
#define IDS_BUILD_OUT_OF_MEMORY 62187
#define IDS_BUILD_UNEXPECTED_ERROR_SAYING 62188
#define IDS_BUILD_UNEXPECTED_ERROR 62189
#define IDS_BUILD_PROGRAM_NOT_COPIED 62190
#define IDS_BUILD_SERVER_NOT_COPIED 62191
#define IDS_BUILD_RESOURCES_NOT_UPDATED 62192
#define IDS_BUILD_VERSION_NOT_WRITTEN 62193
#define IDS_BUILD_VERSION_DOES_NOT_FIT 62194
#define IDS_BUILD_TRAILER_NOT_WRITTEN 62195
#define IDS_BUILD_RUNTIME_NOT_COPIED 62196
#define IDS_BUILD_NOT_COMPILED 62197
#define IDS_BUILD_IN_OTHER_USERS_FOLDER 62198
// A project without a file that another is to replace, a test run whose
// project could not be saved, and the profile's project gone at start-up.
#define IDS_SAVE_NEW_PROJECT 62200
#define IDS_TEST_PROJECT_NOT_SAVED 62201
#define IDS_LAST_PROJECT_NOT_OPENED 62202
// A file that another program changed since korvane read or wrote it, about
// to be written over.
#define IDS_PROJECT_CHANGED_ELSEWHERE 62203
#define IDS_FILE_CHANGED_ELSEWHERE 62204
// Whose the folders and files beside the output are, what a build could not
// delete, and what else stops a build.
#define IDS_BUILD_FOLDER_OF_OTHER_USER 62150
#define IDS_BUILD_LOCK_OF_OTHER_USER 62151
#define IDS_BUILD_LOCK_HELD_BY_OTHER_USER 62152
#define IDS_BUILD_LEFTOVER_NOT_REMOVED 62153
#define IDS_BUILD_OLD_OUTPUT_NOT_REMOVED 62154
#define IDS_BUILD_REBUILD_NEEDS_ROOM 62155
#define IDS_BUILD_SITE_FOLDER_UNREADABLE 62156
#define IDS_BUILD_TITLE_TOO_LONG 62157
#define IDS_BUILD_RUNTIME_LINK_LOOP 62158
#define IDS_BUILD_PLACED_OLD_KEPT 62159
