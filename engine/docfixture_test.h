// A project document made current for one engine test, with a project file
// path in a temporary folder and helpers that add addresses.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/url.h"
#include "model/document.h"
#include "model/docviews.h"
#include "model/linkkind.h"
#include "model/startaddress.h"
#include "model/zeldoc.h"
#include "platform/ui/services.h"
#include "tests/support/tempdir.h"

class DocFixture : public ::testing::Test {
 protected:
  CScopedUserDirs dirs;
  CTempDir dir;
  CHeadlessDocumentUi ui;
  CUiServicesScope uiScope{{.DocumentUi = &ui}};
  CZelDoc doc;

  DocFixture() {
    ui.SetSaveChangesAnswer(NoticeAnswer::No);
    doc.SetPathName((dir.Path() + "/site.ncx").c_str(), FALSE);
    doc.Properties.LastRunTime = CTimeStamp(1000000);
  }

  // The entry number of the address (parsed without a base) under the parent.
  int Add(const char* url, LinkKind kind = LinkKind::Link, LONG parent = -1) {
    BOOL added = FALSE;
    int n = doc.Database.AddUrl(CUrlParts(url, g_DefaultUrl), kind, parent, added);
    EXPECT_GE(n, 0) << url;
    return n;
  }
  // A starting address of the mode; its entry number.
  int AddStart(const char* url, BYTE mode = 1, WORD depth = 3, WORD externalDepth = 0) {
    int n = Add(url);
    doc.Database.StartAddresses.Append(
        CStartAddress(0, mode, "", "", "", depth, externalDepth, static_cast<DWORD>(n)));
    return n;
  }
  // A page retrieved under the parent.
  int AddPage(const char* url, LONG parent, LinkKind kind = LinkKind::Link) {
    int n = Add(url, kind, parent);
    At(n).Status = 200;
    At(n).MimeNo = 1;
    return n;
  }
  CUrlEntry& At(int n) { return doc.Database.UrlTable[static_cast<UINT>(n)]; }
  CStartAddress& Start(int position) { return doc.Database.StartAddresses[static_cast<UINT>(position)]; }
  WORD Judge(int n, BOOL answered = FALSE) { return At(n).GetRetrievalReason(doc.Properties, answered); }
  void Clear() { doc.Database.Clear(); }
};
