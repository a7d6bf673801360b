// Where links found outside a page scan go: the document's found-link
// intake, which records each address under the page that links to it.
#pragma once

#include "platform/types.h"

class CFoundLink;

class CFoundLinkIntake {
 public:
  virtual ~CFoundLinkIntake() = default;
  // Takes one link of the page with entry number `pageEntry`; TRUE when the
  // caller is to rewrite the link with the record's NewText.
  virtual BOOL ProcessFoundLink(CFoundLink& link, LONG pageEntry) = 0;
};
