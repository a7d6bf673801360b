// The links of saved pages, style sheets and scripts as a browser of the
// offline copy meets them, and the check that each one works offline: a
// local link leads to a saved file inside the project folder and carries
// the address marker of its address; any other link has the absolute or
// message form the project's settings ask for, a message with its marker.
#pragma once

#include "shell/projecttool.h"

#include <string>
#include <vector>

struct CSavedLink {
  std::string Attribute;   // "href", "src", ... for HTML; "url" and "import" for style; "script"
  std::string Value;       // as written, without its quotes
  bool HasMarker = false;  // an ncpabs attribute right after it, or a /*nca=...*/ comment
  std::string Marker;      // the marker's address
};

// Link attributes of the tags (href, src, background, action, lowsrc,
// data), the style links of style elements and attributes; comments and
// script bodies are passed over.
std::vector<CSavedLink> HtmlLinks(const std::string& text);
// url(...) and @import of style text.
std::vector<CSavedLink> StyleLinks(const std::string& text);
// Script strings that carry a /*nca=...*/ marker.
std::vector<CSavedLink> MarkedScriptLinks(const std::string& text);

enum class SavedLinkForm { Local, Absolute, Message, Ignored };
// javascript:if(confirm(' ...: Message; http, https, ftp and a drive
// letter with its colon: Absolute; a fragment of the same page, mailto,
// file: and other scripts: Ignored.
SavedLinkForm ClassifyLink(const std::string& value);
// The address a message-form link opens when the user agrees.
std::string MessageTarget(const std::string& value);
// The path below the project folder ('/' between parts) that a relative
// link of the page leads to; empty when it would leave the folder.
std::string ResolveLocalLink(const std::string& pagePath, const std::string& link);

// Every saved page, style sheet and script of the project checked as said
// above; one text per fault. `unretrievedLinks` is the project's
// UnretrievedLinks setting (0 message, 1 address).
std::vector<std::string> CheckSavedLinks(const CProjectContents& project, int unretrievedLinks);
