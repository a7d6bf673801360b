// Every id the program's parts agree on, in one place: window messages,
// timers, menu commands, menus and other resources, dialogs and their
// controls. Each id is defined here once and only here; code in every layer
// reads it from this header, so a handler, a sender, a menu and a dialog
// template can never disagree about a number.
//
// The numbers are those the project files, the other instances of the
// program and the desktop conventions the program follows expect; do not
// renumber. This header depends on nothing (UINT is unsigned int).
#pragma once

// ---- window messages ----------------------------------------------------------------------------------

inline constexpr unsigned int WM_CLOSE = 0x0010;
inline constexpr unsigned int WM_COMMAND = 0x0111;  // wParam: the command id
inline constexpr unsigned int WM_TIMER = 0x0113;    // wParam: timer id, lParam: 0
inline constexpr unsigned int WM_USER = 0x0400;

// To the main frame: none in the program sends it (redial, else abort).
inline constexpr unsigned int WM_REDIAL = WM_USER + 3;
// From other instances (wParam 0, lParam 0).
inline constexpr unsigned int WM_ADDURL = WM_USER + 4;
inline constexpr unsigned int WM_QUITAPP = WM_USER + 5;
// Posted by the application for notices queued while a worker's message
// was handled (CNoticeService::ShowDeferred).
inline constexpr unsigned int WM_SHOWDEFERRED = WM_USER + 50;

// From fetch jobs.
inline constexpr unsigned int WM_JOB_STATE = WM_USER + 101;
inline constexpr unsigned int WM_JOB_PEERADDR = WM_USER + 102;
inline constexpr unsigned int WM_JOB_DONE = WM_USER + 103;

// From page scanners.
inline constexpr unsigned int WM_SCAN_LINK = WM_USER + 200;
inline constexpr unsigned int WM_SCAN_DONE = WM_USER + 201;
inline constexpr unsigned int WM_SCAN_LINKS = WM_USER + 202;  // several links of one script text at once

// The tray sends the window this when its icon is clicked.
inline constexpr unsigned int WM_TRAYNOTIFY = 32868;
// The mouse messages the tray hands over in lParam.
inline constexpr unsigned int WM_LBUTTONUP = 0x0202;
inline constexpr unsigned int WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned int WM_RBUTTONUP = 0x0205;
// A dial's progress to its notify target: wParam the connection state,
// lParam the error code (0 for none).
inline constexpr unsigned int WM_RASDIALEVENT = 0xCCCD;

// ---- timers -------------------------------------------------------------------------------------------

// The main frame's timer 1 keeps idle passes (and with them the engine)
// coming when nothing else happens.
inline constexpr unsigned int kIdleTimerId = 1;
inline constexpr unsigned int kIdleTimerMs = 250;
// The main frame's timer 2: set by the end of a run for a continuous rerun.
inline constexpr unsigned int kRerunTimerId = 2;
// The timed notice box's own timer.
inline constexpr unsigned int TIMED_NOTICE_TIMER = 1234;

// ---- commands (WM_COMMAND) ----------------------------------------------------------------------------

// File menu.
inline constexpr unsigned int ID_FILE_NEWWIZARD = 32854;
inline constexpr unsigned int ID_FILE_NEW = 57600;
inline constexpr unsigned int ID_FILE_OPEN = 57601;
inline constexpr unsigned int ID_FILE_SAVE = 57603;
inline constexpr unsigned int ID_FILE_SAVEAS = 57604;
inline constexpr unsigned int ID_FILE_SETDEFAULTPROPERTIES = 32823;
inline constexpr unsigned int ID_FILE_LOADPROPERTIES = 32801;
inline constexpr unsigned int ID_FILE_SAVEPROPERTIES = 32818;
inline constexpr unsigned int ID_FILE_PROXYSERVER = 32813;
inline constexpr unsigned int ID_FILE_DIALUP = 32782;
inline constexpr unsigned int ID_FILE_FREESPACE = 32811;
inline constexpr unsigned int ID_FILE_MESSAGEOPTIONS = 32851;
inline constexpr unsigned int ID_FILE_MINIMIZETOTRAY = 32852;
inline constexpr unsigned int ID_FILE_BROWSERMENU = 32799;
inline constexpr unsigned int ID_FILE_SEND = 57612;
inline constexpr unsigned int ID_FILE_RECENT1 = 57616;  // the first recent file; the others follow
inline constexpr unsigned int ID_FILE_EXIT = 57665;

// Project menu.
inline constexpr unsigned int ID_PROJECT_NEWSTARTADDRESS = 32802;
inline constexpr unsigned int ID_PROJECT_ADDRESSPROPERTIES = 32795;
inline constexpr unsigned int ID_EDIT_PASTEADDRESS = 57637;
inline constexpr unsigned int ID_PROJECT_IMPORTADDRESSES = 32798;
inline constexpr unsigned int ID_PROJECT_SORTADDRESSES = 32825;
inline constexpr unsigned int ID_PROJECT_ENABLEALL = 32792;
inline constexpr unsigned int ID_PROJECT_DISABLEALL = 32786;
inline constexpr unsigned int ID_PROJECT_START = 32826;
inline constexpr unsigned int ID_PROJECT_PAUSE = 32809;
inline constexpr unsigned int ID_PROJECT_STOP = 32827;
inline constexpr unsigned int ID_PROJECT_ABORT = 32770;
inline constexpr unsigned int ID_PROJECT_RUNSEQUENTIALLY = 32822;
inline constexpr unsigned int ID_PROJECT_DEPTHFIRST = 32784;
inline constexpr unsigned int ID_PROJECT_PROPERTIES = 32812;
inline constexpr unsigned int ID_PROJECT_SCHEDULE = 32820;
inline constexpr unsigned int ID_PROJECT_CLEARDATABASE = 32797;
inline constexpr unsigned int ID_PROJECT_TRIMDEADFILES = 32849;
inline constexpr unsigned int ID_PROJECT_RELINKALLFILES = 32815;
inline constexpr unsigned int ID_PROJECT_EXPORTHOMEPAGE = 32794;
inline constexpr unsigned int ID_PROJECT_SELECTALLFILES = 32821;

// View menu.
inline constexpr unsigned int ID_VIEW_TOOLBAR = 59392;
inline constexpr unsigned int ID_VIEW_THREADBAR = 190;  // the Thread Bar's control id toggles it
inline constexpr unsigned int ID_VIEW_STATUSBAR = 59393;
inline constexpr unsigned int ID_VIEW_LIST = 32800;
inline constexpr unsigned int ID_VIEW_DETAIL = 32785;
inline constexpr unsigned int ID_VIEW_SHOWONLYNEW = 32788;
inline constexpr unsigned int ID_VIEW_PROJECTFOLDER = 32805;

// Help menu.
inline constexpr unsigned int ID_HELP_MANUAL = 57666;
inline constexpr unsigned int ID_HELP_SUPPORT = 32783;
inline constexpr unsigned int ID_HELP_ABOUT = 57664;

// The views' context menus (file list 184, page tree 186).
inline constexpr unsigned int ID_ITEM_RETRIEVENOW = 32817;
inline constexpr unsigned int ID_ITEM_UPDATENOW = 32850;
inline constexpr unsigned int ID_FILE_OPENOWNERPAGE = 32807;
inline constexpr unsigned int ID_FILE_OPENFROMINTERNET = 32806;
inline constexpr unsigned int ID_EDIT_COPYURL = 57634;
inline constexpr unsigned int ID_FILE_ADDTOFAVORITES = 32772;
inline constexpr unsigned int ID_FILE_DELETE = 32796;
inline constexpr unsigned int ID_ITEM_ENABLE = 32793;
inline constexpr unsigned int ID_ITEM_DISABLE = 32787;
// Shell verbs inserted at the top of a context menu: 4000 + the verb's index.
inline constexpr unsigned int ID_SHELLVERB_FIRST = 4000;
inline constexpr unsigned int ID_SHELLVERB_LAST = 4008;

// The Thread Bar's menu (189) and buttons.
inline constexpr unsigned int ID_THREAD_DUMMY = 32789;  // replaced by the slot's text
inline constexpr unsigned int ID_THREAD_ABORT = 32771;
inline constexpr unsigned int ID_THREAD_SLOT0 = 32828;
inline constexpr unsigned int ID_THREAD_SLOT9 = 32837;
inline constexpr int kThreadSlots = 10;

// The file-category menu (183) of the Project Properties sheet and the wizard.
inline constexpr unsigned int ID_CATEGORY_ANIMATION = 32773;
inline constexpr unsigned int ID_CATEGORY_ARCHIVE = 32774;
inline constexpr unsigned int ID_CATEGORY_AUDIO = 32775;
inline constexpr unsigned int ID_CATEGORY_EXECUTABLE = 32776;
inline constexpr unsigned int ID_CATEGORY_GRAPHICS = 32777;
inline constexpr unsigned int ID_CATEGORY_TEXT = 32778;
inline constexpr unsigned int ID_CATEGORY_USERDEFINED = 32779;
inline constexpr unsigned int ID_CATEGORY_VIDEO = 32780;
inline constexpr unsigned int ID_CATEGORY_PDF = 32855;
inline constexpr unsigned int ID_CATEGORY_DOCUMENTS = 32856;

// Keys and commands without a menu item.
inline constexpr unsigned int ID_FILE_OPENFILE = 32804;           // Enter, a double click
inline constexpr unsigned int ID_FILE_VIEWFILE = 32853;           // Shift+Enter
inline constexpr unsigned int ID_FILE_EDITFILE = 32791;           // Ctrl+Enter
inline constexpr unsigned int ID_ADDRESS_PROPERTIES_ALT = 32790;  // edit the selected starting address
inline constexpr unsigned int ID_FILE_NEWWINDOW = 32803;          // start another instance
// Accelerators that the views handle themselves (no frame or document handler).
inline constexpr unsigned int ID_EDIT_DELETEKEY = 32816;
inline constexpr unsigned int ID_EDIT_CUT = 57635;
inline constexpr unsigned int ID_EDIT_UNDO = 57643;
inline constexpr unsigned int ID_NEXT_PANE = 57680;
inline constexpr unsigned int ID_PREV_PANE = 57681;
// The windowless program's interrupt (SIGINT, SIGTERM) to the main frame.
inline constexpr unsigned int kCommandInterrupt = 0xE7F0;

// ---- menus, toolbars, bitmaps and icons ------------------------------------------------------------

inline constexpr unsigned int IDR_MAINFRAME = 185;    // main menu, toolbar, accelerators, tray icon
inline constexpr unsigned int IDR_FILE_MENU = 184;    // the file list's context menu
inline constexpr unsigned int IDR_PAGE_MENU = 186;    // the page tree's context menu
inline constexpr unsigned int IDR_THREAD_MENU = 189;  // slot text, a separator, Abort retrieval
inline constexpr unsigned int IDR_CATEGORY_MENU = 183;
inline constexpr unsigned int IDR_THREADBAR = 188;
inline constexpr unsigned int IDB_ABOUT = 131;
inline constexpr unsigned int IDB_FILELIST_IMAGES = 136;
inline constexpr unsigned int IDB_PAGETREE_IMAGES = 138;
inline constexpr unsigned int IDB_WIZARD_START = 140;
inline constexpr unsigned int IDB_WIZARD = 143;
inline constexpr unsigned int IDI_TIMED_NOTICE = 181;

// ---- dialogs ------------------------------------------------------------------------------------------

inline constexpr unsigned int IDD_PROGRESS = 130;
inline constexpr unsigned int IDD_ABOUT = 144;
inline constexpr unsigned int IDD_CONNECTING = 146;
inline constexpr unsigned int IDD_CONNECTIONS = 147;
inline constexpr unsigned int IDD_SUPPORT = 148;
inline constexpr unsigned int IDD_START_ADDRESS = 150;
inline constexpr unsigned int IDD_EDIT_FILE_TYPE = 152;
inline constexpr unsigned int IDD_FREE_SPACE = 153;
inline constexpr unsigned int IDD_TIMED_NOTICE = 154;
inline constexpr unsigned int IDD_PAGE_FILE_RETRIEVAL = 158;
inline constexpr unsigned int IDD_PAGE_EXPLORATION = 162;
inline constexpr unsigned int IDD_PAGE_EXCLUSIONS = 163;
inline constexpr unsigned int IDD_PAGE_SUMMARY = 164;
inline constexpr unsigned int IDD_PAGE_ADVANCED = 165;
inline constexpr unsigned int IDD_PAGE_BROWSING = 166;
inline constexpr unsigned int IDD_PAGE_NETIQUETTE = 167;
inline constexpr unsigned int IDD_PROXY = 170;
inline constexpr unsigned int IDD_CUSTOM_MESSAGES = 172;
// The New Project Wizard's four steps.
inline constexpr unsigned int IDD_WIZ_STEP1 = 173;
inline constexpr unsigned int IDD_WIZ_STEP2 = 174;
inline constexpr unsigned int IDD_WIZ_STEP3 = 175;
inline constexpr unsigned int IDD_WIZ_STEP4 = 176;

// ---- controls -----------------------------------------------------------------------------------------

// The standard buttons; also the results of a modal dialog.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// A wizard's buttons.
inline constexpr int ID_WIZBACK = 12323;
inline constexpr int ID_WIZNEXT = 12324;
inline constexpr int ID_WIZFINISH = 12325;

// The progress box.
inline constexpr unsigned int IDC_PROGRESS_PERCENT = 1001;
inline constexpr unsigned int IDC_PROGRESS_BAR = 1002;
inline constexpr unsigned int IDC_PROGRESS_MESSAGE = 1003;

// Starting Address Properties.
inline constexpr unsigned int IDC_START_URL = 1220;
inline constexpr unsigned int IDC_START_TITLE = 1206;  // also the wizard steps' title line
inline constexpr unsigned int IDC_START_DEPTH = 1103;
inline constexpr unsigned int IDC_START_DEPTH_LABEL = 1112;
inline constexpr unsigned int IDC_START_BOUNDARY0 = 1046;
inline constexpr unsigned int IDC_START_BOUNDARY1 = 1056;
inline constexpr unsigned int IDC_START_BOUNDARY2 = 1080;
inline constexpr unsigned int IDC_START_BOUNDARY3 = 1081;
inline constexpr unsigned int IDC_START_BOUNDARY4 = 1131;
inline constexpr unsigned int IDC_START_EXTERNAL_DEPTH = 1137;
inline constexpr unsigned int IDC_START_EXTERNAL_LABEL = 1111;
inline constexpr unsigned int IDC_START_INCLUSIONS = 1102;
inline constexpr unsigned int IDC_START_ALIASES = 1013;
inline constexpr unsigned int IDC_ACCOUNT = 1005;   // also the wizard's and the connection's account
inline constexpr unsigned int IDC_PASSWORD = 1140;  // also the wizard's and the connection's password

// Project Properties: Summary.
inline constexpr unsigned int IDC_SUMMARY_PROJECT = 1155;
inline constexpr unsigned int IDC_SUMMARY_LASTRUN = 1042;
inline constexpr unsigned int IDC_SUMMARY_STATISTICS = 1195;
inline constexpr unsigned int IDC_SUMMARY_CLEARDATABASE = ID_PROJECT_CLEARDATABASE;
inline constexpr unsigned int IDC_AUTOSAVE = 1020;
inline constexpr unsigned int IDC_AUTOSAVE_INTERVAL = 1021;
// File Retrieval.
inline constexpr unsigned int IDC_RETRIEVE_ALL = 1229;
inline constexpr unsigned int IDC_RETRIEVE_LISTED = 1132;
inline constexpr unsigned int IDC_SIZE_LIMIT = 1120;
inline constexpr unsigned int IDC_CATEGORY_LIST = 1211;
inline constexpr unsigned int IDC_CATEGORY_ADD = 1006;   // also the wizard's
inline constexpr unsigned int IDC_CATEGORY_EDIT = 1059;  // also the wizard's
inline constexpr unsigned int IDC_CATEGORY_DELETE = 1044;
inline constexpr unsigned int IDC_RETRIEVE_EMBEDDED = 1179;
inline constexpr unsigned int IDC_RETRIEVE_BACKGROUNDS = 1177;
inline constexpr unsigned int IDC_RETRIEVE_JAVA = 1180;
inline constexpr unsigned int IDC_NAMES_ONLY = 1182;
// Browsing/Mirroring.
inline constexpr unsigned int IDC_ALWAYS_SAVE_HTML = 1014;
inline constexpr unsigned int IDC_REPLICATE_DIRECTORIES = 1147;
inline constexpr unsigned int IDC_BROWSER_FILENAMES = 1125;
inline constexpr unsigned int IDC_CHARSET_TAGS = 1007;
inline constexpr unsigned int IDC_META_TAGS = 1008;
inline constexpr unsigned int IDC_LOCALIZE_LINKS = 1113;
inline constexpr unsigned int IDC_SHORT_NAME_LINKS = 1222;
inline constexpr unsigned int IDC_ACCEPT_ERROR_PAGES = 1223;
inline constexpr unsigned int IDC_SET_FILE_DATES = 1224;
inline constexpr unsigned int IDC_UNRETRIEVED_GROUP = 1110;
inline constexpr unsigned int IDC_UNRETRIEVED_MESSAGE = 1213;
inline constexpr unsigned int IDC_UNRETRIEVED_INTERNET = 1212;
inline constexpr unsigned int IDC_UNRETRIEVED_LOCAL = 1214;
inline constexpr unsigned int IDC_RELINK_NOW = 1175;
// Exploration.
inline constexpr unsigned int IDC_EXPLORE_MAPS = 1077;
inline constexpr unsigned int IDC_MAP_PROBE_STEP = 1142;
inline constexpr unsigned int IDC_EXPLORE_FRAMES = 1076;
inline constexpr unsigned int IDC_EXPLORE_FORMS = 1075;
inline constexpr unsigned int IDC_PROCESS_SCRIPTS = 1057;
inline constexpr unsigned int IDC_COOKIES = 1004;
inline constexpr unsigned int IDC_THREAD_COUNT = 1121;
inline constexpr unsigned int IDC_IDLE_TIMEOUT = 1205;
inline constexpr unsigned int IDC_BUSY_RETRIES = 1185;
inline constexpr unsigned int IDC_RECEIVE_RETRIES = 1183;
inline constexpr unsigned int IDC_UPDATE_GOOD = 1219;
inline constexpr unsigned int IDC_UPDATE_BAD = 1161;
inline constexpr unsigned int IDC_UPDATE_BOTH = 1162;
inline constexpr unsigned int IDC_UPDATE_PAGES = 1217;
inline constexpr unsigned int IDC_UPDATE_MAPS = 1218;
inline constexpr unsigned int IDC_UPDATE_EMBEDDED = 1216;
inline constexpr unsigned int IDC_UPDATE_OTHER = 1215;
// Exclusions.
inline constexpr unsigned int IDC_KEYWORDS = 1104;  // also the wizard's
inline constexpr unsigned int IDC_KEYWORD_CASE = 1027;
inline constexpr unsigned int IDC_KEYWORD_WHOLE_WORDS = 1231;
inline constexpr unsigned int IDC_EXCLUDED_NAMES = 1083;
inline constexpr unsigned int IDC_EXCLUDED_ADDRESSES = 1141;
// Netiquette.
inline constexpr unsigned int IDC_DOMAIN_DISPERSED = 1064;
inline constexpr unsigned int IDC_OVERLOAD_PROTECTION = 1043;
inline constexpr unsigned int IDC_OBEY_ROBOTS = 1228;
inline constexpr unsigned int IDC_REQUEST_DELAY = 1159;
inline constexpr unsigned int IDC_DELAY_SLOW_SERVERS = 1089;
inline constexpr unsigned int IDC_DELAY_ALL_SERVERS = 1088;
inline constexpr unsigned int IDC_REFERER_DOMAIN = 1095;
inline constexpr unsigned int IDC_AGENT_ANONYMOUS = 1096;
inline constexpr unsigned int IDC_AGENT_OWN = 1100;
inline constexpr unsigned int IDC_AGENT_MSIE = 1098;
inline constexpr unsigned int IDC_AGENT_FIREFOX = 1099;
inline constexpr unsigned int IDC_AGENT_CUSTOM = 1097;
inline constexpr unsigned int IDC_MSIE_VERSION = 1126;
inline constexpr unsigned int IDC_FIREFOX_VERSION = 1128;
inline constexpr unsigned int IDC_CUSTOM_AGENT = 1040;
// Advanced.
inline constexpr unsigned int IDC_AUTORUN = 1019;
inline constexpr unsigned int IDC_TIME_LIMIT = 1204;
inline constexpr unsigned int IDC_PROJECT_SIZE_LIMIT = 1178;
inline constexpr unsigned int IDC_RUN_CONTINUOUSLY = 1114;
inline constexpr unsigned int IDC_RERUN_DELAY = 1203;
inline constexpr unsigned int IDC_EXIT_WHEN_DONE = 1017;
inline constexpr unsigned int IDC_SYNCHRONIZE = 1200;
inline constexpr unsigned int IDC_BROWSER_COOKIES = 1226;
inline constexpr unsigned int IDC_EXTRA_HEADERS = 1082;

// New Project Wizard (the title line is IDC_START_TITLE).
inline constexpr unsigned int IDC_WIZ_KIND0 = 1237;  // kinds 1..5 follow as 1161..1165
inline constexpr unsigned int IDC_WIZ_KIND1 = 1161;
inline constexpr unsigned int IDC_WIZ_KIND2 = 1162;
inline constexpr unsigned int IDC_WIZ_KIND3 = 1163;
inline constexpr unsigned int IDC_WIZ_KIND4 = 1164;
inline constexpr unsigned int IDC_WIZ_KIND5 = 1165;
inline constexpr unsigned int IDC_WIZ_ADDRESS = 1232;
inline constexpr unsigned int IDC_WIZ_ADDRESS_LIST = 1233;
inline constexpr unsigned int IDC_WIZ_DEPTH = 1235;
inline constexpr unsigned int IDC_WIZ_INSTRUCTION = 1047;
inline constexpr unsigned int IDC_WIZ_LIST_INSTRUCTION = 1048;
inline constexpr unsigned int IDC_WIZ_DEPTH_QUESTION = 1049;
inline constexpr unsigned int IDC_WIZ_DEPTH_UPTO = 1050;
inline constexpr unsigned int IDC_WIZ_DEPTH_LINKS = 1051;
inline constexpr unsigned int IDC_WIZ_QUICK0 = 1234;  // quick choices 1..3 are 1161..1163
inline constexpr unsigned int IDC_WIZ_NOTE = 1130;
inline constexpr unsigned int IDC_WIZ_CATEGORY_DELETE = 1045;
inline constexpr unsigned int IDC_WIZ_CATEGORY_LIST = 1209;
inline constexpr unsigned int IDC_WIZ_CREDENTIALS = 1207;

// Connections and Connecting.
inline constexpr unsigned int IDC_DIAL_ENTRY = 1035;
inline constexpr unsigned int IDC_DIAL_NODISCONNECT = 1016;
inline constexpr unsigned int IDC_DIAL_DISCONNECT_DONE = 1163;
inline constexpr unsigned int IDC_DIAL_DISCONNECT_EXIT = 1164;
inline constexpr unsigned int IDC_DIAL_NUMBER = 1054;
inline constexpr unsigned int IDC_DIAL_DISCONNECT_OTHERS = 1055;
inline constexpr unsigned int IDC_DIAL_USE_DEFAULT = 1223;
inline constexpr unsigned int IDC_DIAL_USE_ENTRY = 1224;
inline constexpr unsigned int IDC_DIAL_RETRIES = 1176;
inline constexpr unsigned int IDC_DIAL_RECONNECT = 1018;
inline constexpr unsigned int IDC_DIAL_CONFIRM_DISCONNECT = 1034;
inline constexpr unsigned int IDC_CONNECTING_STATUS = 1196;

// Proxy Server, Free Space Limit, Edit File Type, Custom Messaging Options.
inline constexpr unsigned int IDC_PROXY_ADDRESS = 1156;
inline constexpr unsigned int IDC_PROXY_USE = 1227;
inline constexpr unsigned int IDC_PROXY_PORT = 1143;
inline constexpr unsigned int IDC_PROXY_ACCOUNT = 1157;
inline constexpr unsigned int IDC_PROXY_PASSWORD = 1158;
// The Autoconfigure button carries a command id, as its resource gives it.
inline constexpr unsigned int IDC_PROXY_AUTOCONFIGURE = 32781;
inline constexpr unsigned int IDC_FREE_SPACE = 1090;
inline constexpr unsigned int IDC_FILETYPE_NAME = 1052;
inline constexpr unsigned int IDC_FILETYPE_PATTERNS = 1210;
inline constexpr unsigned int IDC_FILETYPE_MAXIMUM = 1119;
inline constexpr unsigned int IDC_FILETYPE_MINIMUM = 1124;
inline constexpr unsigned int IDC_MESSAGE_OPTION0 = 1133;
inline constexpr unsigned int IDC_MESSAGE_OPTION1 = 1134;
inline constexpr unsigned int IDC_MESSAGE_OPTION2 = 1135;
inline constexpr unsigned int IDC_MESSAGE_OPTION3 = 1136;
inline constexpr unsigned int IDC_MESSAGE_ADDRESS = 1009;
inline constexpr unsigned int IDC_MESSAGE_FILE = 1010;
inline constexpr unsigned int IDC_MESSAGE_TEXT = 1011;
inline constexpr unsigned int IDC_MESSAGE_PRODUCT = 1123;

// Technical Support and the timed notice.
inline constexpr unsigned int IDC_SUPPORT_WEB = 1091;
inline constexpr unsigned int IDC_SUPPORT_MAIL = 1118;
inline constexpr unsigned int IDC_SUPPORT_VERSION = 1024;
// The postal address's three lines (a static the box fills from the build's setting).
inline constexpr unsigned int IDC_SUPPORT_POSTAL = 1310;
inline constexpr unsigned int IDC_TIMED_NOTICE_TEXT = 1122;
