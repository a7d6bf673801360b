/*
 * Opens the dialog on headless controls and checks two things: which field each option enables, at
 * opening and after clicks, and what OK hands back. Enabled condenses the state of the four fields
 * into a string, so one comparison covers them all.
 */
#include "dialogs/custommessagesdlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/headlesscontrols.h"

namespace {

constexpr int kOptions[] = {IDC_MESSAGE_OPTION0, IDC_MESSAGE_OPTION1, IDC_MESSAGE_OPTION2,
                            IDC_MESSAGE_OPTION3};
constexpr int kFields[] = {IDC_MESSAGE_PRODUCT, IDC_MESSAGE_ADDRESS, IDC_MESSAGE_FILE, IDC_MESSAGE_TEXT};

// Which of the four fields (in the options' order) are enabled, as "1000".
std::string Enabled(CHeadlessControls& c) {
  std::string out;
  for (int id : kFields) out += c.IsEnabled(id) ? '1' : '0';
  return out;
}

TEST(CustomMessagesDialog, OnlyTheChosenOptionsFieldIsEnabled) {
  struct Case {
    int opened;  // the option it opens with
    const char* atOpening;
  } cases[] = {{-1, "1111"}, {0, "1000"}, {1, "0100"}, {2, "0010"}, {3, "0001"}, {7, "1111"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    CCustomMessagesDlg d;
    d.m_nOption = c.opened;
    CHeadlessDialog s(d);
    EXPECT_EQ(Enabled(s.Controls()), c.atOpening);
    const char* afterClick[] = {"1000", "0100", "0010", "0001"};
    // The order is mixed so that a click has to disable a field other than its neighbour's,
    // forwards and backwards.
    for (int i : {3, 0, 2, 1}) {
      ASSERT_TRUE(s->Click(kOptions[i]));
      EXPECT_EQ(Enabled(s.Controls()), afterClick[i]) << "option " << i;
    }
  }
}

TEST(CustomMessagesDialog, OkHandsBackTheOptionAndEveryText) {
  CCustomMessagesDlg d;
  d.m_nOption = 0;
  d.m_strProductName = "Netcrane QIV";
  d.m_strAbsoluteAddress = "http://127.0.0.1/missing.htm";
  CHeadlessDialog s(d);
  EXPECT_EQ(s->GetText(IDC_MESSAGE_PRODUCT), "Netcrane QIV");
  EXPECT_EQ(s->GetText(IDC_MESSAGE_ADDRESS), "http://127.0.0.1/missing.htm");
  // Possible only because option 0 is chosen; after the click on option 3 this field is disabled.
  ASSERT_TRUE(s->Type(IDC_MESSAGE_PRODUCT, "My Mirror"));
  // Option 4's message takes several lines; typed before the option is
  // chosen elsewhere, it is kept.
  ASSERT_TRUE(s->Click(IDC_MESSAGE_OPTION3));
  ASSERT_FALSE(s->Type(IDC_MESSAGE_PRODUCT, "not typed")) << "a disabled field takes no typing";
  ASSERT_TRUE(s->Type(IDC_MESSAGE_TEXT, "Not here: $url\r\nTry the server?"));
  ASSERT_TRUE(s->Click(IDOK));
  EXPECT_EQ(s->GetResult(), IDOK);
  EXPECT_EQ(d.m_nOption, 3);
  EXPECT_STREQ(d.m_strProductName.GetText(), "My Mirror");
  // This field was disabled throughout, yet OK reads it back too: disabling a field does not
  // discard its text.
  EXPECT_STREQ(d.m_strAbsoluteAddress.GetText(), "http://127.0.0.1/missing.htm");
  EXPECT_STREQ(d.m_strMessage.GetText(), "Not here: $url\r\nTry the server?");
  EXPECT_TRUE(d.m_strFile.IsEmpty());
}

}  // namespace
