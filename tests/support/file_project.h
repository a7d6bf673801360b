// A URL database of retrieved files below one starting address, made
// current, for the file list's benchmarks: pages directly below the root
// and the other files below the pages, with sizes and dates that differ.
// Header only.
#pragma once

#include <string>

#include "foundation/url.h"
#include "model/urldatabase.h"
#include "tests/support/doc_context.h"

class CFileProject {
 public:
  explicit CFileProject(int files, int pages = 500) : m_Saved(g_pUrlDatabase) {
    g_pUrlDatabase = &Db;
    BOOL added = FALSE;
    Root = Db.AddUrl(CUrlParts("http://127.0.0.1/", g_DefaultUrl), LinkKind::Link, -1, added);
    const WORD html = static_cast<WORD>(Db.MimePool.Add("text/html"));
    const WORD gif = static_cast<WORD>(Db.MimePool.Add("image/gif"));
    for (int i = 0; i < files; ++i) {
      const bool page = i < pages;
      std::string url =
          page ? "http://127.0.0.1/p" + std::to_string(i) + "/index.html"
               : "http://127.0.0.1/p" + std::to_string(i % pages) + "/f" + std::to_string(i) + ".gif";
      LONG parent = page ? Root : Root + 1 + (i % pages);
      LONG n = Db.AddUrl(CUrlParts(url.c_str(), g_DefaultUrl), LinkKind::Link, parent, added);
      CUrlEntry& e = Db.UrlTable[static_cast<UINT>(n)];
      e.Status = 200;
      e.MimeNo = page ? html : gif;
      e.Size = static_cast<DWORD>((i * 7919) % 100000);
      e.Retrieved = CTimeStamp(1700000000 + (i * 31) % 86400);
    }
    Db.UrlTable[static_cast<UINT>(Root)].Status = 200;
    Db.UrlTable[static_cast<UINT>(Root)].MimeNo = html;
  }
  ~CFileProject() { g_pUrlDatabase = m_Saved; }
  CFileProject(const CFileProject&) = delete;
  CFileProject& operator=(const CFileProject&) = delete;

  CUrlDatabase Db;
  CTestDocContext Context;
  LONG Root = -1;

 private:
  CUrlDatabase* m_Saved;
};
