/*
 * Builds the layouts of the wizard's pages from shared pieces: a common size, a common picture, a
 * title row and a helper for wrapped text. Each page is a constant table made once and returned by
 * reference. Where a page serves several kinds of project, it holds the controls for all of them
 * at once, and those not needed at first start out with kHidden; the code behind the page then
 * shows or hides them by id. No page has a button row of its own, unlike the ordinary dialogs.
 */
#include "resources/dialogs.h"
#include "resources/ids.h"

// The New Project Wizard's four steps. Every step begins with its title line;
// the logic fills the texts that depend on the project's kind.

namespace {

using K = ControlKind;
// All four steps take their size from these two constants, so the pages stay equal when one is
// changed. A page that needs more room means enlarging them all.
constexpr int kStepWidth = 291;
constexpr int kStepHeight = 154;

// The title has the same id on each step, so the same code can set it whichever page is open. The
// starting address dialog uses this id for an edit field, so the id has a meaning only within its
// own dialog.
CRowTemplate TitleRow() { return {.Controls = {{IDC_START_TITLE, K::Label, "", 0, kStretch | kTitleFont}}}; }
// Every step shows the wizard's picture (IDB_WIZARD) on its left.
constexpr const char* kPicture = "netcrane-wizard-side";

// Pass a real id for a text that code must change, show or hide, and 0 for one that stays as
// written.
CRowTemplate TextRow(int id, const char* text, unsigned style = 0) {
  // The caller's style is added to the two fixed flags and cannot remove them: kHidden gives kWrap
  // | kStretch | kHidden, and the default 0 leaves just the first two.
  return {.Controls = {{id, K::Label, text, 0, kWrap | kStretch | style}}};
}

}  // namespace

// The six project kinds form one radio group, begun by kGroupStart on the first, so they must stay
// together and in one run. Their access letters C, D, S, E, R and k differ; the keyword search is
// marked on "keywords" because S already belongs to the file search.
const CDialogTemplate& WizardStep1Template() {
  static const CDialogTemplate t{
      .Id = IDD_WIZ_STEP1,
      .Caption = "New Project Wizard - Step 1 of 4",
      .Width = kStepWidth,
      .Height = kStepHeight,
      .Sections =
          {
              {.Rows =
                   {TitleRow(),
                    TextRow(0,
                            "The New Project Wizard makes it easy for you to set up and run a Netcrane QIV "
                            "project.\n\nWhat do you want Netcrane QIV to do?"),
                    {.Controls = {{IDC_WIZ_KIND0, K::RadioButton,
                                   "&Create a browsable copy of a website on my hard drive", 0, kGroupStart}},
                     .Indent = 8},
                    {.Controls = {{IDC_WIZ_KIND1, K::RadioButton,
                                   "&Duplicate a website, including directory structure"}},
                     .Indent = 8},
                    {.Controls = {{IDC_WIZ_KIND2, K::RadioButton,
                                   "&Search a website for files of a certain type"}},
                     .Indent = 8},
                    {.Controls = {{IDC_WIZ_KIND3, K::RadioButton,
                                   "&Explore every site linked from a central site"}},
                     .Indent = 8},
                    {.Controls = {{IDC_WIZ_KIND4, K::RadioButton,
                                   "&Retrieve one or more files at known addresses"}},
                     .Indent = 8},
                    {.Controls = {{IDC_WIZ_KIND5, K::RadioButton, "Search a website for &keywords"}},
                     .Indent = 8}}},
          },
      .Picture = kPicture,
  };
  return t;
}

// Two ways of entering addresses share this page. The single address and its instruction are
// visible at first, while the list and its instruction start hidden. Code that switches between
// them has to change both pairs, or the page shows two inputs or none.
const CDialogTemplate& WizardStep2Template() {
  // The depth line is made of three controls so that the number sits inside the sentence. Each
  // piece and the question above have their own ids, so hiding the line means handling all four.
  static const CDialogTemplate t{
      .Id = IDD_WIZ_STEP2,
      .Caption = "New Project Wizard - Step 2 of 4",
      .Width = kStepWidth,
      .Height = kStepHeight,
      .Sections =
          {
              {.Rows =
                   {TitleRow(),
                    TextRow(IDC_WIZ_INSTRUCTION,
                            "Enter an Internet address to serve as the starting location for this project.  "
                            "For example:\n    http://www.example.com/\n    www.example.org/docs/\n    "
                            "ftp://ftp.example.net/pub/"),
                    {.Controls = {{IDC_WIZ_ADDRESS, K::Edit, "", 0, kStretch}}},
                    TextRow(IDC_WIZ_LIST_INSTRUCTION,
                            "Enter the Internet addresses that point to the files you want to retrieve, one "
                            "per line.  For example:  http://www.example.com/files/report.pdf",
                            kHidden),
                    {.Controls = {{IDC_WIZ_ADDRESS_LIST, K::MultiLineEdit, "", 0, kHidden | kStretch, 0,
                                   40}}},
                    TextRow(IDC_WIZ_DEPTH_QUESTION, "How deeply would you like Netcrane to explore?"),
                    {.Controls = {{IDC_WIZ_DEPTH_UPTO, K::Label, "Up to"},
                                  {IDC_WIZ_DEPTH, K::DigitsEdit, "", 0, 0, 28},
                                  {IDC_WIZ_DEPTH_LINKS, K::Label, "links from this starting point", 0,
                                   kStretch}},
                     .Indent = 8},
                    TextRow(
                        0,
                        "(If you want to add more starting addresses to your project later, use the \"New "
                        "Address\" menu command, or press the \"New Address\" button on the toolbar.)")}},
          },
      .Picture = kPicture,
  };
  return t;
}

// The middle sections are alternatives: the four quick choices, the category list with its three
// buttons, and the keyword field. At first only the quick choices show, along with the instruction
// and the login. Hiding is set per control, not per section, so each control of an alternative
// must be switched by itself.
const CDialogTemplate& WizardStep3Template() {
  // IDC_WIZ_KIND1 to IDC_WIZ_KIND3 also occur in step 1 with other meanings. KIND2 is the file
  // search there but "Text, graphics, and sound" here, so a handler must know which page it
  // serves. Account is marked on its c because A belongs to the Add button.
  static const CDialogTemplate t{
      .Id = IDD_WIZ_STEP3,
      .Caption = "New Project Wizard - Step 3 of 4",
      .Width = kStepWidth,
      .Height = kStepHeight,
      .Sections =
          {
              {.Rows = {TitleRow(), TextRow(IDC_WIZ_INSTRUCTION, "")}},
              {.Rows =
                   {{.Controls = {{IDC_WIZ_QUICK0, K::RadioButton, "Just text", 0, kGroupStart}},
                     .Indent = 8},
                    {.Controls = {{IDC_WIZ_KIND1, K::RadioButton, "Text and graphics"}}, .Indent = 8},
                    {.Controls = {{IDC_WIZ_KIND2, K::RadioButton, "Text, graphics, and sound"}}, .Indent = 8},
                    {.Controls = {{IDC_WIZ_KIND3, K::RadioButton, "Everything"}}, .Indent = 8},
                    TextRow(IDC_WIZ_NOTE,
                            "Note that the Wizard will create a project that retrieves only filenames.  If "
                            "you want to retrieve the actual files, uncheck this option on the Project "
                            "Properties, Retrieval page.",
                            kHidden)}},
              {.Rows = {{.Controls = {{IDC_WIZ_CATEGORY_LIST, K::ListView, "", 0,
                                       kHidden | kStretch | kSingleSelection | kNoSortHeader, 0, 50}}},
                        {.Controls = {{IDC_CATEGORY_ADD, K::PushButton, "&Add...", 0, kHidden},
                                      {IDC_CATEGORY_EDIT, K::PushButton, "&Edit...", 0, kHidden},
                                      {IDC_WIZ_CATEGORY_DELETE, K::PushButton, "&Delete", 0, kHidden}}}}},
              {.Rows = {{.Controls = {{IDC_KEYWORDS, K::Edit, "", 0, kHidden | kStretch}}}}},
              {.Rows = {TextRow(IDC_WIZ_CREDENTIALS,
                                "If you need an account and password to access this site, enter them here:"),
                        {.Controls = {{0, K::Label, "A&ccount:"},
                                      {IDC_ACCOUNT, K::Edit, "", 30},
                                      {0, K::Label, "&Password:"},
                                      {IDC_PASSWORD, K::PasswordEdit, "", 30}}}}},
          },
      .Picture = kPicture,
  };
  return t;
}

const CDialogTemplate& WizardStep4Template() {
  // The sentence about the Start button is split by hand: text, icon and closing bracket share one
  // row, and the rest follows in the next. Rewording it means keeping both rows in step. The
  // icon's id is the picture constant, cast to int like the other ids.
  static const CDialogTemplate t{
      .Id = IDD_WIZ_STEP4,
      .Caption = "New Project Wizard - Step 4 of 4",
      .Width = kStepWidth,
      .Height = kStepHeight,
      .Sections =
          {
              {.Rows =
                   {TitleRow(),
                    TextRow(0, "You've just created a Netcrane QIV project!"),
                    TextRow(0,
                            "When you press Finish, you will be asked to save the project.  Choose a name "
                            "for it in the Save dialog box.\n\nNetcrane Zel will save the project, then "
                            "create a folder, named after your project, in which it will store any "
                            "retreived files."),
                    // The Start button's picture in the gap the text leaves for it.
                    {.Controls = {{0, K::Label, "When you're ready to run the project, press the Start ("},
                                  {static_cast<int>(IDB_WIZARD_START), K::Icon, "media-playback-start"},
                                  {0, K::Label, ")"}}},
                    TextRow(0, "button on the toolbar, or select Start from the Project menu.")}},
          },
      .Picture = kPicture,
  };
  return t;
}
