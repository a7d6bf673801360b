/*
 * Checks how a grid of probed addresses becomes the AREA list of a client-side image map. Grid
 * turns a drawn picture into the cells, Build runs BuildAreaList over them, and the text that
 * comes back is compared with rectangles spelled out by Area, while the recording intake keeps the
 * links reported on the way. Building empties the cells it covers, so a test needs a fresh grid
 * for each build. The last tests cover how the list is stored as a numbered item of a multi-text
 * string.
 */
#include "scanning/imagemap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanning/foundlink.h"

namespace {

// Entry i of urls and entry i of pages come from the same call, so the two vectors together give
// the links in reporting order.
class CRecordingIntake : public CFoundLinkIntake {
 public:
  std::vector<std::string> urls;
  std::vector<LONG> pages;
  BOOL ProcessFoundLink(CFoundLink& link, LONG pageEntry) override {
    EXPECT_EQ(link.Kind, LinkKind::Link);
    urls.emplace_back(link.Url.GetUrl().GetText());
    pages.push_back(pageEntry);
    return TRUE;
  }
};

// A grid drawn row by row: each character is a cell, '.' an empty one, any
// other character the address http://h/<character>.htm.
CProbeGrid Grid(const std::vector<std::string>& picture) {
  // The grid is indexed column first, the picture row first, hence grid[i][j] from picture[j][i].
  // The first row sets the width, so no row may be shorter than it.
  CProbeGrid grid;
  const UINT columns = static_cast<UINT>(picture.at(0).size());
  grid.SetSize(columns);
  for (UINT i = 0; i < columns; ++i) {
    grid[i].SetSize(static_cast<UINT>(picture.size()));
    for (UINT j = 0; j < picture.size(); ++j) {
      const char c = picture[j][i];
      if (c != '.') grid[i][j] = ("http://h/" + std::string(1, c) + ".htm").c_str();
    }
  }
  return grid;
}

// r and b are exclusive pixel edges: cells 0 to 2 at step 10 give 0 and 30. The address goes in as
// given, so a caller passes it already escaped.
std::string Area(int l, int t, int r, int b, const std::string& url) {
  return "<AREA SHAPE=RECT COORDS=" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) +
         "," + std::to_string(b) + " HREF=\"" + url + "\" ncpabs=\"" + url + "\">";
}

const CUrlParts kPage("http://h/dir/page.htm", g_DefaultUrl);

std::string Build(CProbeGrid& grid, int step, CRecordingIntake& intake) {
  const CByteString areas = BuildAreaList(grid, step, kPage, 5, intake);
  // Copying by size rather than up to a NUL lets a stray NUL in the list fail the comparison.
  return std::string(areas.GetText(), areas.GetSize());
}

bool AllEmpty(const CProbeGrid& grid) {
  for (const CVector<CByteString>& column : grid)
    for (const CByteString& cell : column)
      if (!cell.IsEmpty()) return false;
  return true;
}

// Step 30: 21 columns of 16 cells; the grid covers 630 pixels, not 640.
TEST(ImageMap, TwoHalves) {
  std::vector<std::string> picture(16, std::string(10, 'A') + std::string(11, 'B'));
  CProbeGrid grid = Grid(picture);
  CRecordingIntake intake;
  EXPECT_EQ(Build(grid, 30, intake),
            Area(0, 0, 300, 480, "http://h/A.htm") + Area(300, 0, 630, 480, "http://h/B.htm"));
  EXPECT_EQ(intake.urls, (std::vector<std::string>{"http://h/A.htm", "http://h/B.htm"}));
  EXPECT_EQ(intake.pages, (std::vector<LONG>{5, 5}));
  EXPECT_TRUE(AllEmpty(grid));
}

TEST(ImageMap, LShapeGivesTwoRectangles) {
  CProbeGrid grid = Grid({
      "AAA.",
      "A...",
      "A..B",
  });
  CRecordingIntake intake;
  // Column order: the top row's run of A first, then what is left of A in
  // column 0, then B.
  EXPECT_EQ(Build(grid, 10, intake), Area(0, 0, 30, 10, "http://h/A.htm") +
                                         Area(0, 10, 10, 30, "http://h/A.htm") +
                                         Area(30, 20, 40, 30, "http://h/B.htm"));
  // A is reported twice, because there is one report per rectangle, not per distinct address.
  EXPECT_EQ(intake.urls.size(), 3u);
}

TEST(ImageMap, RectanglesGrowOnlyOverEqualStretches) {
  CProbeGrid grid = Grid({
      "AAB",
      "AAB",
      "ACB",
      "CCC",
  });
  CRecordingIntake intake;
  // The order follows each rectangle's leftmost column, then its top. The bottom row of C,
  // starting in column 0, therefore precedes the single C at column 1, row 2, and has already
  // taken the cell below it.
  EXPECT_EQ(Build(grid, 2, intake), Area(0, 0, 4, 4, "http://h/A.htm") + Area(0, 4, 2, 6, "http://h/A.htm") +
                                        Area(0, 6, 6, 8, "http://h/C.htm") +
                                        Area(2, 4, 4, 6, "http://h/C.htm") +
                                        Area(4, 0, 6, 6, "http://h/B.htm"));
}

TEST(ImageMap, QuotesInAnAddressAreEscaped) {
  CProbeGrid grid;
  grid.SetSize(1);
  grid[0].SetSize(1);
  grid[0][0] = "http://h/a\"b.htm";
  CRecordingIntake intake;
  // A raw quote would end the HREF value early, so the list carries %22 while the intake still
  // receives the address unescaped.
  EXPECT_EQ(Build(grid, 600, intake), Area(0, 0, 600, 600, "http://h/a%22b.htm"));
  EXPECT_EQ(intake.urls, (std::vector<std::string>{"http://h/a\"b.htm"}));
}

TEST(ImageMap, EmptyGridStoresAnEmptyText) {
  CProbeGrid grid = Grid({"...", "..."});
  CRecordingIntake intake;
  CByteString store;
  store.AddItem("first");
  LONG target = -1;
  BuildClientImageMap(grid, 10, kPage, 5, target, store, intake);
  // The store already holds item 0, so even an empty list is appended as item 1 and the target
  // moves from -1 to that number.
  EXPECT_EQ(target, 1);
  EXPECT_EQ(store.CountItems(), 2u);
  EXPECT_STREQ(store.GetMultiItem(1), "");
  EXPECT_TRUE(intake.urls.empty());
}

// A map probed again keeps its item number; the texts behind it move.
TEST(ImageMap, SecondProbeReplacesTheTextInPlace) {
  CByteString store;
  store.AddItem("zero");
  store.AddItem("old areas of the map");
  store.AddItem("two");
  EXPECT_EQ(StoreAreaList(store, 1, CByteString("<AREA>")), 1);
  EXPECT_EQ(store.CountItems(), 3u);
  EXPECT_STREQ(store.GetMultiItem(0), "zero");
  EXPECT_STREQ(store.GetMultiItem(1), "<AREA>");
  EXPECT_STREQ(store.GetMultiItem(2), "two");
  // Item 7 does not exist in a store of three, so the text is appended and its actual number, 3,
  // is returned.
  EXPECT_EQ(StoreAreaList(store, 7, CByteString("new")), 3);
  EXPECT_STREQ(store.GetMultiItem(3), "new");
  // A damaged store whose last text lacks its NUL keeps its texts apart.
  CByteString damaged("a");
  EXPECT_EQ(StoreAreaList(damaged, -1, CByteString("b")), 1);
  EXPECT_STREQ(damaged.GetMultiItem(1), "b");
}

}  // namespace
