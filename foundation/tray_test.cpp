#include "foundation/tray.h"

#include <gtest/gtest.h>

#include "platform/ui/services.h"
#include "platform/ui/tray.h"

namespace {

TEST(TrayTip, CutTo127BytesWithoutSplittingACharacter) {
  const std::string u = "\xc3\xbc";  // one character, two bytes
  struct Case {
    std::string tip;
    std::size_t length;
  };
  const Case cases[] = {
      {std::string(200, 'a'), 127},
      {std::string(127, 'a'), 127},
      {std::string(126, 'a') + u, 126},        // the character would straddle the end
      {std::string(125, 'a') + u + "b", 127},  // it fits whole
      {"Netcrane QIV", 12},
      {"", 0},
  };
  for (const Case& c : cases) {
    CByteString cut = CutTrayTip(c.tip.c_str());
    EXPECT_EQ(cut.GetSize(), c.length) << c.tip.size();
    EXPECT_EQ(std::string(cut.begin(), cut.GetSize()), c.tip.substr(0, c.length));
  }
  EXPECT_EQ(CutTrayTip(nullptr).GetSize(), 0u);
}

TEST(Tray, HeadlessAnswersFalseAndHearsTheCutTip) {
  EXPECT_FALSE(TrayAddIcon(nullptr, 185, "Netcrane QIV")) << "no tray by default";
  CHeadlessTray tray;
  CHeadlessWindow window;
  {
    CUiServicesScope ui({.Tray = &tray});
    EXPECT_FALSE(TrayAddIcon(&window, 185, std::string(200, 't').c_str()));
    EXPECT_FALSE(TrayDeleteIcon(&window, 185));
  }
  EXPECT_FALSE(TrayAddIcon(&window, 185, "gone"));
  ASSERT_EQ(tray.Requests().size(), 2u);
  EXPECT_TRUE(tray.Requests()[0].Add);
  EXPECT_EQ(tray.Requests()[0].IconId, 185u);
  EXPECT_EQ(tray.Requests()[0].CallbackMessage, 32868u);
  EXPECT_EQ(tray.Requests()[0].Tip, std::string(127, 't'));
  EXPECT_FALSE(tray.Requests()[1].Add);
}

}  // namespace
