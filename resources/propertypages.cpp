// The seven pages of the Project Properties sheet, 299 x 188 dialog units
// each; a page has no button row (the sheet has OK and Cancel).
#include "resources/dialogs.h"
#include "resources/ids.h"

namespace {
using K = ControlKind;
// All seven templates take both page constants, so a change here resizes them together. The width
// is the budget for a row: on the Summary page the columns of 100 and 60 leave at most 139 for the
// stretched units beside them.
constexpr int kPageWidth = 299;
constexpr int kPageHeight = 188;
// Width of the number edits for the autosave interval, the time limit, the project size limit and
// the rerun delay. The other number edits give their own widths, from 20 to 40, in their rows.
constexpr int kNumberWidth = 32;
// Width of the first column under "Updating" on the Exploration page. The three radio buttons and
// the blank label in the fourth row have to share it, or the check boxes after them would not line
// up.
constexpr int kUpdateModeWidth = 140;
}  // namespace

const CDialogTemplate& SummaryPageTemplate() {
  // Built on the first call and kept until the program ends, so the reference returned stays good
  // and each call gives the same object; C++ runs this initialization once even when threads race
  // for it. The other six pages do the same. The named members must follow the order in which
  // CDialogTemplate declares them, and those left out take their defaults. The values of a control
  // go by position instead: the autosave edit needs its two zeros so that kNumberWidth lands in
  // the sixth place, the width.
  static const CDialogTemplate t{
      .Id = IDD_PAGE_SUMMARY,
      .Caption = "Summary",
      .Width = kPageWidth,
      .Height = kPageHeight,
      .Sections =
          {
              {.Rows = {{.Controls = {{IDC_SUMMARY_PROJECT, K::Label, "Project", 0, kCentre | kStretch}}},
                        {.Controls = {{IDC_SUMMARY_LASTRUN, K::Label, "", 0, kCentre | kStretch}}},
                        {.Controls = {{0, K::Label,
                                       "Pages read:\nFiles retrieved:\nBytes received:\nDatabase "
                                       "size:\nStarting Addresses:",
                                       0, kRight, 100},
                                      {IDC_SUMMARY_STATISTICS, K::Label, "", 0, kRight, 60},
                                      {0, K::Label, "\n\n\nURLs\nURLs", 0, kStretch}}},
                        {.Controls = {{IDC_SUMMARY_CLEARDATABASE, K::PushButton, "Clear Project Database"}}},
                        {.Controls = {{IDC_AUTOSAVE, K::CheckBox, "Auto&save the project database every"},
                                      {IDC_AUTOSAVE_INTERVAL, K::DigitsEdit, "", 0, 0, kNumberWidth},
                                      {0, K::Label, "seconds.", 0, kStretch}}}}},
          },
  };
  return t;
}

// The page offers a choice between all files up to a size and only the listed types, then four
// independent check boxes. The two radio buttons form one set, so kGroupStart is on the first
// alone. The category list and its three buttons are indented by 12 to show that they belong to
// the second radio button. The size limit is in kilobytes, and its label gives 0 the meaning of no
// limit.
const CDialogTemplate& FileRetrievalPageTemplate() {
  // TabOrder departs from the rows in one point: the rows have IDC_SIZE_LIMIT between the two
  // radio buttons, while the list puts it after them, which keeps the pair together. The list
  // names the seven controls of the first section and not the four check boxes below it. A control
  // added to that section needs its place in the list too. The mnemonics R, O, A, E, D, M, B, J
  // and N are each used once on this page, so a new text has to pick another letter.
  static const CDialogTemplate t{
      .Id = IDD_PAGE_FILE_RETRIEVAL,
      .Caption = "File Retrieval",
      .Width = kPageWidth,
      .Height = kPageHeight,
      .Sections =
          {
              {.GroupCaption = "Retrieval Modes",
               .Rows = {{.Controls = {{IDC_RETRIEVE_ALL, K::RadioButton,
                                       "&Retrieve all files except those more than", 0, kGroupStart},
                                      {IDC_SIZE_LIMIT, K::DigitsEdit, "", 0, 0, 40},
                                      {0, K::Label, "kilobytes in size (zero = no limit)", 0, kStretch}}},
                        {.Controls = {{IDC_RETRIEVE_LISTED, K::RadioButton,
                                       "Retrieve &only files of the types and sizes (in kilobytes) listed "
                                       "below:"}}},
                        {.Controls = {{IDC_CATEGORY_LIST, K::ListView, "", 0,
                                       kSingleSelection | kNoSortHeader | kStretch, 0, 70}},
                         .Indent = 12},
                        {.Controls = {{IDC_CATEGORY_ADD, K::PushButton, "&Add..."},
                                      {IDC_CATEGORY_EDIT, K::PushButton, "&Edit..."},
                                      {IDC_CATEGORY_DELETE, K::PushButton, "&Delete"}},
                         .Indent = 12}}},
              {.Rows = {{.Controls = {{IDC_RETRIEVE_EMBEDDED, K::CheckBox,
                                       "Retrieve e&mbedded files (e.g., graphics and sound files)"}}},
                        {.Controls = {{IDC_RETRIEVE_BACKGROUNDS, K::CheckBox,
                                       "Retrieve &background graphics"}}},
                        {.Controls = {{IDC_RETRIEVE_JAVA, K::CheckBox, "Retrieve &Java applets"}}},
                        {.Controls = {{IDC_NAMES_ONLY, K::CheckBox,
                                       "Retrieve only file &names (i.e., produce a site map, but do not save "
                                       "the files)"}}}}},
          },
      .TabOrder = {IDC_RETRIEVE_ALL, IDC_RETRIEVE_LISTED, IDC_SIZE_LIMIT, IDC_CATEGORY_LIST, IDC_CATEGORY_ADD,
                   IDC_CATEGORY_EDIT, IDC_CATEGORY_DELETE},
  };
  return t;
}

// The check boxes settle how saved pages are named, amended and linked, and the radio buttons what
// a link to an unretrieved file points to. Those three radio buttons fill consecutive rows with
// nothing between them, so the set is unbroken without a TabOrder. An edit placed between them
// would call for one, as on the File Retrieval page.
const CDialogTemplate& BrowsingPageTemplate() {
  static const CDialogTemplate t{
      .Id = IDD_PAGE_BROWSING,
      .Caption = "Browsing/Mirroring",
      .Width = kPageWidth,
      .Height = kPageHeight,
      .Sections =
          {
              {.Rows =
                   {{.Controls = {{IDC_ALWAYS_SAVE_HTML, K::CheckBox, "&Always save HTML pages"}}},
                    {.Controls = {{IDC_REPLICATE_DIRECTORIES, K::CheckBox,
                                   "&Replicate the directory structure of remote servers"}}},
                    {.Controls = {{IDC_BROWSER_FILENAMES, K::CheckBox,
                                   "&Use browser-compatible filenames (appends .htm to HTML files where "
                                   "necessary)"}}},
                    {.Controls = {{IDC_CHARSET_TAGS, K::CheckBox, "Add HTML and charset tags if necessary"}}},
                    {.Controls = {{IDC_META_TAGS, K::CheckBox,
                                   "Add meta tags for the original URL and retrieved date/time"}}},
                    {.Controls = {{IDC_LOCALIZE_LINKS, K::CheckBox,
                                   "&Localize links for all retrieved files"}}},
                    {.Controls = {{IDC_SHORT_NAME_LINKS, K::CheckBox, "Link using &8.3 filenames"}},
                     .Indent = 12},
                    {.Controls = {{IDC_ACCEPT_ERROR_PAGES, K::CheckBox,
                                   "Accept HTML error pages as actual content"}}},
                    {.Controls = {{IDC_SET_FILE_DATES, K::CheckBox,
                                   "Set file date to match server-reported file date (where available)"}}}}},
              {.GroupCaption = "Links for unretrieved files",
               .GroupId = IDC_UNRETRIEVED_GROUP,
               .Rows = {{.Controls = {{IDC_UNRETRIEVED_MESSAGE, K::RadioButton,
                                       "Link to a &message that explains why the file was not retrieved", 0,
                                       kGroupStart}}},
                        {.Controls = {{IDC_UNRETRIEVED_INTERNET, K::RadioButton,
                                       "Link to the &Internet address for the file"}}},
                        {.Controls = {{IDC_UNRETRIEVED_LOCAL, K::RadioButton,
                                       "Link to a &place where the local file will be stored"}}}}},
              {.Rows = {{.Controls = {{IDC_RELINK_NOW, K::PushButton,
                                       "Relink all files in the project folder now"}}}}},
          },
  };
  return t;
}

// The three groups cover links that take extra work to follow, limits on threads and retries, and
// what an update fetches again. The number edits under "Tenacity" have no text of their own, so
// the mnemonics stand in the labels before them: in the retry row "&denied" belongs to
// IDC_BUSY_RETRIES and "&incomplete" to IDC_RECEIVE_RETRIES. Each such row reads as one sentence,
// so an edit moved away from its label loses both its meaning and its mnemonic.
const CDialogTemplate& ExplorationPageTemplate() {
  // TabOrder names all 17 controls that have an id, so a new one must go into a row and into the
  // list. In row order the update modes and the kinds of file would alternate: good, HTML, bad,
  // maps, both, embedded, other. The list has the three radio buttons first and the four check
  // boxes after them, which keeps the radio set whole. The fourth row has no radio button; an
  // empty label of kUpdateModeWidth fills the place, or IDC_UPDATE_OTHER would slide into the
  // first column.
  static const CDialogTemplate t{
      .Id = IDD_PAGE_EXPLORATION,
      .Caption = "Exploration",
      .Width = kPageWidth,
      .Height = kPageHeight,
      .Sections =
          {
              {.GroupCaption = "Advanced links",
               .Rows = {{.Controls = {{IDC_EXPLORE_MAPS, K::CheckBox,
                                       "Explore &server-side image maps (by pinging the map every"},
                                      {IDC_MAP_PROBE_STEP, K::DigitsEdit, "", 0, 0, 24},
                                      {0, K::Label, "pixels)", 0, kStretch}}},
                        {.Controls = {{IDC_EXPLORE_FRAMES, K::CheckBox, "Explore &frame source files"},
                                      {IDC_EXPLORE_FORMS, K::CheckBox, "E&xplore forms (where possible)"}}},
                        {.Controls = {{IDC_PROCESS_SCRIPTS, K::CheckBox, "Process script and event code"},
                                      {IDC_COOKIES, K::CheckBox, "Accept and return cookies"}}}}},
              {.GroupCaption = "Tenacity",
               .Rows = {{.Controls = {{0, K::Label, "&Launch up to"},
                                      {IDC_THREAD_COUNT, K::DigitsEdit, "", 0, 0, 24},
                                      {0, K::Label, "retrieval threads simultaneously", 0, kStretch}}},
                        {.Controls = {{0, K::Label, "Abort &threads that show no activity for more than"},
                                      {IDC_IDLE_TIMEOUT, K::DigitsEdit, "", 0, 0, 28},
                                      {0, K::Label, "seconds", 0, kStretch}}},
                        {.Controls = {{0, K::Label, "Retry &denied requests up to"},
                                      {IDC_BUSY_RETRIES, K::DigitsEdit, "", 0, 0, 20},
                                      {0, K::Label, "times; retry &incomplete files up to"},
                                      {IDC_RECEIVE_RETRIES, K::DigitsEdit, "", 0, 0, 20},
                                      {0, K::Label, "times", 0, kStretch}}}}},
              {.GroupCaption = "Updating",
               // The update modes in one column, the kinds of file in a second.
               .Rows = {{.Controls = {{IDC_UPDATE_GOOD, K::RadioButton, "Update only &good files", 0,
                                       kGroupStart, kUpdateModeWidth},
                                      {IDC_UPDATE_PAGES, K::CheckBox, "Update &HTML files"}}},
                        {.Controls = {{IDC_UPDATE_BAD, K::RadioButton, "Update (retry) only &bad files", 0, 0,
                                       kUpdateModeWidth},
                                      {IDC_UPDATE_MAPS, K::CheckBox, "Update server-side &maps"}}},
                        {.Controls = {{IDC_UPDATE_BOTH, K::RadioButton, "&Update both good and bad files", 0,
                                       0, kUpdateModeWidth},
                                      {IDC_UPDATE_EMBEDDED, K::CheckBox, "Update &embedded files"}}},
                        {.Controls = {{0, K::Label, "", 0, 0, kUpdateModeWidth},
                                      {IDC_UPDATE_OTHER, K::CheckBox, "Update &all other files"}}}}},
          },
      .TabOrder = {IDC_EXPLORE_MAPS, IDC_MAP_PROBE_STEP, IDC_EXPLORE_FRAMES, IDC_EXPLORE_FORMS,
                   IDC_PROCESS_SCRIPTS, IDC_COOKIES, IDC_THREAD_COUNT, IDC_IDLE_TIMEOUT, IDC_BUSY_RETRIES,
                   IDC_RECEIVE_RETRIES, IDC_UPDATE_GOOD, IDC_UPDATE_BAD, IDC_UPDATE_BOTH, IDC_UPDATE_PAGES,
                   IDC_UPDATE_MAPS, IDC_UPDATE_EMBEDDED, IDC_UPDATE_OTHER},
  };
  return t;
}

// There are three filters, by keyword, by file name and by address, each with its explanation
// above its edit. The explanations promise a syntax that the code reading the edits has to keep:
// semicolons between keywords and between name patterns, but one address pattern to a line. This
// is why the addresses have a MultiLineEdit and the other two a plain Edit.
const CDialogTemplate& ExclusionsPageTemplate() {
  // Adjacent string pieces are joined with nothing between them, so each piece of a long text ends
  // with its own space; without it two words would run together. The long labels carry kWrap with
  // kStretch to flow over the width of the page, and a longer text takes more lines out of the
  // fixed height. IDC_EXCLUDED_ADDRESSES writes zeros for flags and width only to reach the
  // seventh place with its 48.
  static const CDialogTemplate t{
      .Id = IDD_PAGE_EXCLUSIONS,
      .Caption = "Exclusions",
      .Width = kPageWidth,
      .Height = kPageHeight,
      .Sections =
          {
              {.Rows = {{.Controls = {{0, K::Label,
                                       "NOTE:  Exclusions take precedence over any conflicting project "
                                       "settings.",
                                       0, kCentre | kWrap | kStretch}}},
                        {.Controls = {{0, K::Label,
                                       "Do not save web pages, or files linked from web pages, unless those "
                                       "pages contain any of the &keywords listed below.  (You may use * and "
                                       "? as wildcards; separate keywords with semicolons.)",
                                       0, kWrap | kStretch}}},
                        {.Controls = {{IDC_KEYWORDS, K::Edit}}},
                        {.Controls = {{IDC_KEYWORD_CASE, K::CheckBox, "Match &case"},
                                      {IDC_KEYWORD_WHOLE_WORDS, K::CheckBox, "Match &whole words"}}},
                        {.Controls = {{0, K::Label,
                                       "Do not retrieve files that match any of the &DOS-style filename "
                                       "patterns listed below.  (Separate patterns with semicolons; for "
                                       "example, *.avi; car*.jpg.)",
                                       0, kWrap | kStretch}}},
                        {.Controls = {{IDC_EXCLUDED_NAMES, K::Edit, "", 79}}},
                        {.Controls = {{0, K::Label,
                                       "Do not follow any links or gather any files that match any of the "
                                       "address patterns listed below.  (You may use * and ? as wildcards.  "
                                       "Put each address pattern on a separate line.)",
                                       0, kWrap | kStretch}}},
                        {.Controls = {{IDC_EXCLUDED_ADDRESSES, K::MultiLineEdit, "", 1187, 0, 0, 48}}}}},
          },
  };
  return t;
}

// This page has two separate sets of radio buttons: which servers the delay applies to, and the
// agent identity. kGroupStart on IDC_DELAY_SLOW_SERVERS and on IDC_AGENT_ANONYMOUS marks where
// each set begins. Without the second mark the identities would run on from the delay choice, and
// picking one could clear the other. The delay row reads as one sentence, from "Wait" through the
// number to the kind of server, so the order of its controls matters.
const CDialogTemplate& NetiquettePageTemplate() {
  // TabOrder names all 15 controls that have an id. In the rows the version and identification
  // edits stand beside their radio buttons; the list has the five radio buttons first and the
  // three edits after them, so that the set is not interrupted. The two version rows end in an
  // empty stretched label, which takes up the rest of the row and leaves the edits at their width
  // of 40. IDC_CUSTOM_AGENT gives no width and has no such label after it.
  static const CDialogTemplate t{
      .Id = IDD_PAGE_NETIQUETTE,
      .Caption = "Netiquette",
      .Width = kPageWidth,
      .Height = kPageHeight,
      .Sections =
          {
              {.Rows =
                   {{.Controls = {{IDC_DOMAIN_DISPERSED, K::CheckBox,
                                   "Enable &Domain Dispersed Querying (spreads connection requests across "
                                   "different servers, preventing traffic jams when one server is slow)",
                                   0, kWrap | kStretch}}},
                    {.Controls = {{IDC_OVERLOAD_PROTECTION, K::CheckBox,
                                   "Enable &Server Overload Protection (automatically reduces the number "
                                   "of simultaneous data requests for slow servers)",
                                   0, kWrap | kStretch}}},
                    {.Controls = {{IDC_OBEY_ROBOTS, K::CheckBox,
                                   "Obey the &Robot Exclusion Standard (prevents Netcrane QIV from "
                                   "entering areas of a site marked as off-limits by the webmaster)",
                                   0, kWrap | kStretch}}},
                    {.Controls = {{0, K::Label, "&Wait"},
                                  {IDC_REQUEST_DELAY, K::DigitsEdit, "", 0, 0, 24},
                                  {0, K::Label, "seconds between requests for"},
                                  {IDC_DELAY_SLOW_SERVERS, K::RadioButton, "slow servers", 0, kGroupStart},
                                  {IDC_DELAY_ALL_SERVERS, K::RadioButton, "all servers", 0, kStretch}}},
                    {.Controls = {{0, K::Label, "Use this domain as the \"referrer\" for all requests:"},
                                  {IDC_REFERER_DOMAIN, K::Edit, "", 50}}}}},
              {.GroupCaption = "Agent Identity",
               .Rows = {{.Controls = {{IDC_AGENT_ANONYMOUS, K::RadioButton, "&Anonymous", 0, kGroupStart}}},
                        {.Controls = {{IDC_AGENT_OWN, K::RadioButton,
                                       "Identify as &Netcrane QIV, version 1.70"}}},
                        {.Controls = {{IDC_AGENT_MSIE, K::RadioButton,
                                       "Impersonate &Microsoft Internet Explorer, version"},
                                      {IDC_MSIE_VERSION, K::Edit, "", 11, 0, 40},
                                      {0, K::Label, "", 0, kStretch}}},
                        {.Controls = {{IDC_AGENT_FIREFOX, K::RadioButton,
                                       "Impersonate Mozilla &Firefox, version"},
                                      {IDC_FIREFOX_VERSION, K::Edit, "", 11, 0, 40},
                                      {0, K::Label, "", 0, kStretch}}},
                        {.Controls = {{IDC_AGENT_CUSTOM, K::RadioButton, "&Use this identification:"},
                                      {IDC_CUSTOM_AGENT, K::Edit, "", 79}}}}},
          },
      .TabOrder = {IDC_DOMAIN_DISPERSED, IDC_OVERLOAD_PROTECTION, IDC_OBEY_ROBOTS, IDC_REQUEST_DELAY,
                   IDC_DELAY_SLOW_SERVERS, IDC_DELAY_ALL_SERVERS, IDC_REFERER_DOMAIN, IDC_AGENT_ANONYMOUS,
                   IDC_AGENT_OWN, IDC_AGENT_MSIE, IDC_AGENT_FIREFOX, IDC_AGENT_CUSTOM, IDC_MSIE_VERSION,
                   IDC_FIREFOX_VERSION, IDC_CUSTOM_AGENT},
  };
  return t;
}

// The first group settles how the project starts, stops and repeats without the user. The units
// stand only in the labels, so code that reads the numbers has to know them: minutes for the time
// limit, seconds for the rerun delay, and megabytes for the project size, where the File Retrieval
// page counts kilobytes. The labels give 0 the meaning of no limit for both time and size, so 0
// must be handled apart and not as a limit already reached.
const CDialogTemplate& AdvancedPageTemplate() {
  // There are no radio buttons here to keep together, and each edit follows the check box or label
  // it belongs to, so the page gives no TabOrder. IDC_RERUN_DELAY completes the sentence begun by
  // IDC_RUN_CONTINUOUSLY and has to stay in its row. IDC_EXTRA_HEADERS takes several lines, one
  // for each header, and its mnemonic is in the label above, so the two rows belong together. The
  // letters R, M, N, C, X, S, B and A are taken.
  static const CDialogTemplate t{
      .Id = IDD_PAGE_ADVANCED,
      .Caption = "Advanced",
      .Width = kPageWidth,
      .Height = kPageHeight,
      .Sections =
          {
              {.GroupCaption = "Project Automation",
               .Rows = {{.Controls = {{IDC_AUTORUN, K::CheckBox,
                                       "Automatically begin &running this project when opened"}}},
                        {.Controls = {{0, K::Label, "Run for no &more than"},
                                      {IDC_TIME_LIMIT, K::DigitsEdit, "", 0, 0, kNumberWidth},
                                      {0, K::Label, "minutes (zero = no limit)", 0, kStretch}}},
                        {.Controls = {{0, K::Label, "Retrieve &no more than"},
                                      {IDC_PROJECT_SIZE_LIMIT, K::DigitsEdit, "", 0, 0, kNumberWidth},
                                      {0, K::Label, "megabytes (zero = no limit)", 0, kStretch}}},
                        {.Controls = {{IDC_RUN_CONTINUOUSLY, K::CheckBox,
                                       "Run &continuously; when project stops, run again after waiting"},
                                      {IDC_RERUN_DELAY, K::DigitsEdit, "", 0, 0, kNumberWidth},
                                      {0, K::Label, "seconds", 0, kStretch}}},
                        {.Controls = {{IDC_EXIT_WHEN_DONE, K::CheckBox,
                                       "E&xit program when this project stops running"}}}}},
              {.Rows =
                   {{.Controls = {{IDC_SYNCHRONIZE, K::CheckBox,
                                   "&Sychronize local site with remote site (deletes dead files as "
                                   "necessary)"}}},
                    {.Controls = {{IDC_BROWSER_COOKIES, K::CheckBox,
                                   "&Borrow cookies from Internet Explorer (log in with browser, then run "
                                   "Netcrane)"}}},
                    {.Controls = {{0, K::Label, "&Add the following headers to all HTTP requests:"}}},
                    {.Controls = {{IDC_EXTRA_HEADERS, K::MultiLineEdit, "", 0, 0, 0, 40}}}}},
          },
  };
  return t;
}
