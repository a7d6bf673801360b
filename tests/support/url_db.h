// A URL database made current for one test, with helpers that add
// addresses and starting addresses. Header only: it is for the tests of the
// model and the layers above it, which link the model themselves.
#pragma once

#include <gtest/gtest.h>

#include "foundation/url.h"
#include "model/linkkind.h"
#include "model/urldatabase.h"

class CScopedUrlDatabase {
 public:
  CScopedUrlDatabase() : m_Saved(g_pUrlDatabase) { g_pUrlDatabase = &Db; }
  ~CScopedUrlDatabase() { g_pUrlDatabase = m_Saved; }
  CScopedUrlDatabase(const CScopedUrlDatabase&) = delete;
  CScopedUrlDatabase& operator=(const CScopedUrlDatabase&) = delete;

  // The entry number of the address (parsed without a base) added under the
  // parent; the test fails when it cannot be added.
  int Add(const char* url, LinkKind kind = LinkKind::Link, LONG parent = -1) {
    CUrlParts parts(url, g_DefaultUrl);
    BOOL added = FALSE;
    int number = Db.AddUrl(parts, kind, parent, added);
    EXPECT_GE(number, 0) << url;
    return number;
  }
  // The address added as a root and made a starting address; its position.
  int AddStart(const char* url, BYTE mode = 1, const char* account = "", const char* password = "") {
    int entry = Add(url);
    CStartAddress start(0, mode, account, password, "", 3, 0, static_cast<DWORD>(entry));
    return Db.StartAddresses.Append(start);
  }
  CUrlEntry& operator[](int number) { return Db.UrlTable[static_cast<UINT>(number)]; }
  CStartAddress& Start(int position) { return Db.StartAddresses[static_cast<UINT>(position)]; }

  CUrlDatabase Db;

 private:
  CUrlDatabase* m_Saved;
};
