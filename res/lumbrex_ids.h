// Resource ids of lumbrex, the runtime shell: the build rewrites these
// resources in every output program and the shell reads them back.
#pragma once

#define IDR_MAINFRAME 128

// String block 3585, language 1033. 57352 has no entry.
#define AFX_IDS_APP_TITLE 57344
#define AFX_IDS_IDLEMESSAGE 57345
#define IDS_WINDOW_SIZE 57346
#define IDS_SHOW_STATUSBAR 57347
#define IDS_SHOW_CAPTION 57348
#define IDS_SHOW_MINBOX 57349
#define IDS_SHOW_MAXBOX 57350
#define IDS_FULLSCREEN 57351
#define IDS_RESIZABLE 57353
#define IDS_USE_IE_FRAME 57354
#define IDS_ARCHIVE_PASSWORD 57355
#define IDS_START_PAGE 57356
