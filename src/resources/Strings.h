// Identifiers of the program's resources: the string table of user texts and
// the icons. Plain #defines only, so that both C++ and the resource compiler
// can include this file. The texts themselves are in Vestrel.rc (UTF-8);
// VR_Strings.h loads them.
#pragma once

// Icons (resource names, not numbers).
#define ICON_MAIN                 "MAINICON"

// The program as a whole.
#define IDS_APP_TITLE             100  // Vestrel 1.7
#define IDS_UNEXPECTED_ERROR      101  // unexpected error: message, error type
#define IDS_NEW_MAIL              102
#define IDS_NO_NEW_MAIL           103
#define IDS_NEW_MAIL_MANY         104  // the notification's title; "%d" is the count

// Columns of the message list.
#define IDS_COL_FROM              110
#define IDS_COL_SUBJECT           111
#define IDS_COL_RECEIVED          112
#define IDS_COL_SIZE              113
#define IDS_SIZE_FORMAT           114  // size column: digits grouped, then "байт"
#define IDS_BYTES                 115

// Status texts (status bar and tray tip).
#define IDS_STATUS_COUNT          120  // "%d" is the message count
#define IDS_STATUS_ZERO           121
#define IDS_STATUS_CONNECTING     122
#define IDS_STATUS_LOGIN          123
#define IDS_STATUS_CHECKING       124
#define IDS_STATUS_DELETING       125
#define IDS_STATUS_PRINTING       126
#define IDS_FAIL_CONNECT          130
#define IDS_FAIL_LOGIN            131
#define IDS_FAIL_CHECK            132
#define IDS_FAIL_DELETE           133
#define IDS_FAIL_OPEN             134
#define IDS_FAIL_CERTIFICATE      135  // the server's certificate was refused
#define IDS_FAIL_NO_TLS           136  // STLS required and not offered

// Message commands.
#define IDS_SAVE_FILTER           140
#define IDS_CONFIRM_DELETE_ONE    141
#define IDS_CONFIRM_DELETE_MANY   142
#define IDS_SAVE_FILTER_SOURCE    146  // the automatic character set's extra filter

// Registry.
#define IDS_REG_BAD_TYPE          150  // "%s" is the value's name

// Main menu: caption and hint of each item; separators have the hint " ".
#define IDS_MENU_FILE             200
#define IDS_HINT_FILE             201
#define IDS_MENU_FILE_OPEN        202
#define IDS_HINT_FILE_OPEN        203
#define IDS_MENU_FILE_SAVE        204
#define IDS_HINT_FILE_SAVE        205
#define IDS_MENU_FILE_DELETE      206
#define IDS_HINT_FILE_DELETE      207
#define IDS_MENU_FILE_PRINT       208
#define IDS_HINT_FILE_PRINT       209
#define IDS_MENU_FILE_PROPERTIES  210
#define IDS_HINT_FILE_PROPERTIES  211
#define IDS_MENU_FILE_EXIT        212
#define IDS_HINT_FILE_EXIT        213
#define IDS_MENU_VIEW             214
#define IDS_HINT_VIEW             215
#define IDS_MENU_VIEW_STATUSBAR   216
#define IDS_HINT_VIEW_STATUSBAR   217
#define IDS_MENU_VIEW_SORT        218
#define IDS_HINT_VIEW_SORT        219
#define IDS_MENU_SORT_FROM        220
#define IDS_MENU_SORT_SUBJECT     221
#define IDS_MENU_SORT_DATE        222
#define IDS_MENU_SORT_SIZE        223
#define IDS_HINT_SORT_COLUMN      224
#define IDS_MENU_SORT_DIRECT      225
#define IDS_HINT_SORT_DIRECT      226
#define IDS_MENU_VIEW_CHARSET     227
#define IDS_HINT_VIEW_CHARSET     228
#define IDS_MENU_VIEW_REFRESH     229
#define IDS_HINT_VIEW_REFRESH     230
#define IDS_MENU_MAIL             231
#define IDS_HINT_MAIL             232
#define IDS_MENU_MAIL_CHECK       233
#define IDS_HINT_MAIL_CHECK       234
#define IDS_MENU_MAIL_READER      235
#define IDS_HINT_MAIL_READER      236
#define IDS_MENU_MAIL_OPTIONS     237
#define IDS_HINT_MAIL_OPTIONS     238
#define IDS_MENU_HELP             239
#define IDS_HINT_HELP             240
#define IDS_MENU_HELP_TOPICS      241
#define IDS_HINT_HELP_TOPICS      242
#define IDS_MENU_HELP_ABOUT       243
#define IDS_HINT_HELP_ABOUT       244
#define IDS_HINT_SEPARATOR        245

// Context menu of the list (the other items share the File menu's texts).
#define IDS_MENU_POPUP_SAVE       250
#define IDS_MENU_POPUP_PRINT      251

// Tray menu (the other items share the main menu's texts).
#define IDS_MENU_TRAY_VESTREL     260

// Character sets and decoding kinds (main window and source viewer).
#define IDS_CHARSET_NONE          270
#define IDS_CHARSET_DOS           271
#define IDS_CHARSET_WIN           272
#define IDS_CHARSET_KOI           273
#define IDS_DECODE_PLAIN          274
#define IDS_DECODE_QP             275
#define IDS_DECODE_BASE64         276
#define IDS_CHARSET_AUTO          277
#define IDS_DECODE_AUTO           278

// Options dialog.
#define IDS_OPT_CAPTION           300
#define IDS_OPT_SERVER_GROUP      301
#define IDS_OPT_HOST_LABEL        302
#define IDS_OPT_USER_LABEL        303
#define IDS_OPT_PASSWORD_LABEL    304
#define IDS_OPT_PORT_LABEL        305
#define IDS_OPT_TIMEOUT_LABEL     306
#define IDS_OPT_TIMEOUT_DESIGN    307
#define IDS_OPT_CHECK_GROUP       308
#define IDS_OPT_INTERVAL_CHECK    309
#define IDS_OPT_INTERVAL_LABEL    310
#define IDS_OPT_STARTUP_CHECK     311
#define IDS_OPT_MESSAGEBOX_CHECK  312
#define IDS_OPT_MESSAGEBEEP_CHECK 313
#define IDS_OPT_SHOWREADER_CHECK  314
#define IDS_OPT_READER_LABEL      315
#define IDS_OPT_READER_BUTTON     316
#define IDS_OPT_OK                317
#define IDS_OPT_CANCEL            318
#define IDS_OPT_READER_FILTER     319
#define IDS_OPT_SECONDS           320
#define IDS_OPT_MINUTES           321
#define IDS_OPT_HOURS             322
#define IDS_OPT_NO_HOST           323
#define IDS_OPT_BAD_PORT          324
#define IDS_OPT_BAD_INTERVAL      325
#define IDS_OPT_NO_READER         326
#define IDS_OPT_STLS_CHECK        327  // Security: 2 ticked, 1 unticked
#define IDS_OPT_EXTRA_GROUP       328  // the group of the settings of ours
#define IDS_OPT_FAST_CHECK        329  // FastCheck
#define IDS_OPT_NOTIFY_CHECK      330  // Notify

// Message box buttons.
#define IDS_MB_YES                400
#define IDS_MB_NO                 401
#define IDS_MB_OK                 402
#define IDS_MB_CANCEL             403
#define IDS_MB_ABORT              404
#define IDS_MB_RETRY              405
#define IDS_MB_IGNORE             406

// Source viewer.
#define IDS_SRC_CAPTION           500
#define IDS_SRC_DECODE_MENU       501
#define IDS_SRC_COPY              502
#define IDS_SRC_SELECT_ALL        503

// Properties window.
#define IDS_PROP_CAPTION          510
#define IDS_PROP_SHEET            511
#define IDS_PROP_HEADERS_LABEL    512

// About box.
#define IDS_ABOUT_CAPTION         520  // "%s" is the application title
#define IDS_ABOUT_VERSION         521  // "%s" is the version
#define IDS_ABOUT_OK              522
