// Every numbered command, pane and message of korvane, in one place.
//
// A command has a number, the one the string table knows it by (its status
// prompt and tool tip are the string of that number), and a wx id, the one
// menus, toolbars and event tables use. wxWidgets takes ids below 32767
// only, and many command numbers lie above, so CommandId() moves those to
// just above wxWidgets' own stock ids; numbers below 32767 are their own
// ids. The ID_* constants are wx ids; CommandNumber() gives the number back.
// Resource numbers (icons, dialogs, strings that are no command) live in
// res/korvane_ids.h, which this header includes.
#pragma once

#include <wx/defs.h>

#include "korvane_ids.h"

namespace ide {

constexpr int kHighCommandBase = 0x8000;
constexpr int kHighCommandIdBase = 6000;

constexpr int CommandId(int number)
{
    return number < kHighCommandBase ? number : number - kHighCommandBase + kHighCommandIdBase;
}

constexpr int CommandNumber(int id)
{
    return id >= kHighCommandIdBase && id < kHighCommandIdBase + kHighCommandBase
               ? id - kHighCommandIdBase + kHighCommandBase
               : id;
}

// Project commands of the main frame.
constexpr int ID_NEW_PROJECT = CommandId(32771);
constexpr int ID_TEST_PROJECT = CommandId(32774);
constexpr int ID_TEST_DOCUMENT = CommandId(32775);
constexpr int ID_PROJECT_PROPERTY = CommandId(32776);
constexpr int ID_BUILD_PROJECT = CommandId(32777);
constexpr int ID_PROJECT_STOP = CommandId(32782);
constexpr int ID_DOCUMENT_STOP = CommandId(32783);
constexpr int ID_OPEN_PROJECT = CommandId(32788);
constexpr int ID_SAVE_PROJECT = CommandId(32789);
constexpr int ID_SAVE_PROJECT_AS = CommandId(32790);
constexpr int ID_SETUP_GLOBAL_PARAMS = CommandId(32791);
// The excluded-files view's and the file pane's include/exclude commands.
constexpr int ID_DONT_EXCLUDED_VIEW = CommandId(32793);
constexpr int ID_EXCLUDED_FROM_BUILD = CommandId(32795);
constexpr int ID_DONT_EXCLUDED_FROM_BUILD = CommandId(32796);
constexpr int ID_CHECK_PHP_INI = CommandId(32802);
constexpr int ID_HELP_TOPICS = CommandId(32804);
constexpr int ID_CUSTOMIZE = CommandId(35001);

// Docking panes; View menu commands of the same numbers show them.
constexpr int IDR_PANE_PROJECT_FOLDER = 4000;
constexpr int IDR_PANE_PROJECT_FILES = 4001;

// The class library's standard commands, by their numbers.
constexpr int ID_FILE_NEW = CommandId(57600);
constexpr int ID_FILE_OPEN = CommandId(57601);
constexpr int ID_FILE_CLOSE = CommandId(57602);
constexpr int ID_FILE_SAVE = CommandId(57603);
constexpr int ID_FILE_SAVE_AS = CommandId(57604);
constexpr int ID_FILE_PAGE_SETUP = CommandId(57605);
constexpr int ID_FILE_PRINT_SETUP = CommandId(57606);
constexpr int ID_FILE_PRINT = CommandId(57607);
constexpr int ID_FILE_PRINT_DIRECT = CommandId(57608);
constexpr int ID_FILE_PRINT_PREVIEW = CommandId(57609);
constexpr int ID_FILE_MRU_FILE1 = CommandId(57616);
constexpr int ID_FILE_MRU_FILE4 = CommandId(57619);
constexpr int ID_EDIT_CLEAR = CommandId(57632);
constexpr int ID_EDIT_CLEAR_ALL = CommandId(57633);
constexpr int ID_EDIT_COPY = CommandId(57634);
constexpr int ID_EDIT_CUT = CommandId(57635);
constexpr int ID_EDIT_FIND = CommandId(57636);
constexpr int ID_EDIT_PASTE = CommandId(57637);
constexpr int ID_EDIT_REPEAT = CommandId(57640);
constexpr int ID_EDIT_REPLACE = CommandId(57641);
constexpr int ID_EDIT_SELECT_ALL = CommandId(57642);
constexpr int ID_EDIT_UNDO = CommandId(57643);
constexpr int ID_EDIT_REDO = CommandId(57644);
constexpr int ID_APP_ABOUT = CommandId(57664);
constexpr int ID_APP_EXIT = CommandId(57665);
constexpr int ID_NEXT_PANE = CommandId(57680);
constexpr int ID_PREV_PANE = CommandId(57681);
constexpr int ID_VIEW_TOOLBAR = CommandId(59392);
constexpr int ID_VIEW_STATUS_BAR = CommandId(59393);
// The status bar's message pane.
constexpr int ID_SEPARATOR = 0;

// Window messages that threads send or post to the UI thread.
constexpr unsigned int WM_BUILD_PROGRESS = 2025;

// The recent-file entries are the four commands after the first.
static_assert(ID_FILE_MRU_FILE4 - ID_FILE_MRU_FILE1 == 3, "four recent-file entries");
// A command's prompt is the string of its id; the pane captions likewise.
static_assert(IDR_PANE_PROJECT_FOLDER == IDS_PANE_PROJECT_FOLDER,
              "pane 4000 takes its caption from string 4000");
static_assert(IDR_PANE_PROJECT_FILES == IDS_PANE_PROJECT_FILES,
              "pane 4001 takes its caption from string 4001");
static_assert(WM_BUILD_PROGRESS == 2025, "the build worker sends message 2025");
static_assert(CommandNumber(ID_FILE_NEW) == 0xE100 && CommandNumber(ID_APP_ABOUT) == 0xE140 &&
                  CommandNumber(ID_VIEW_TOOLBAR) == 0xE800,
              "the class library's command numbers");
// Every id is one wxWidgets takes, and none is a stock id of its own.
static_assert(kHighCommandIdBase > wxID_HIGHEST, "above the stock ids");
static_assert(ID_VIEW_STATUS_BAR < 0x7FFF, "the highest command number still has an id");
static_assert(CommandNumber(CommandId(ID_NEW_PROJECT)) == CommandNumber(ID_NEW_PROJECT) &&
                  CommandNumber(ID_NEW_PROJECT) == 32771 && CommandNumber(IDR_PANE_PROJECT_FOLDER) == 4000,
              "numbers and ids map both ways");

} // namespace ide
