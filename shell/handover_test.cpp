#include <gtest/gtest.h>

#include "model/zeldoc.h"
#include "shell/shell_test_support.h"

class HandOver : public AppFixture {};

// The application's hook, not the recording stand-in: the address of a
// second instance reaches the document as a starting address, quietly, and
// a refused one is dropped without a box.
TEST_F(HandOver, AnAddressFromASecondInstanceBecomesAStartingAddress) {
  CRecordingApp& app = App();
  CZelDoc doc;
  app.CZelApp::AddStartingAddressUrl(doc, CByteString("www.a.test/dir/"));
  app.CZelApp::AddStartingAddressUrl(doc, CByteString("mailto:x@mail.test"));
  ASSERT_EQ(doc.Database.StartAddresses.GetSize(), 1u);
  EXPECT_STREQ(doc.Database.UrlTable[0].GetUrl().GetText(), "http://www.a.test/dir/");
  EXPECT_TRUE(m_Presenter.Boxes.empty());
}
