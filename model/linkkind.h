// How a page uses a link. The code is stored in every URL entry and so in
// project files: the numbers are fixed, and a byte with no name here (from a
// damaged or newer file) is still a valid value that must survive a save.
#pragma once

#include "platform/types.h"

enum class LinkKind : BYTE {
  None = 0,               // not a link (older kinds without a counterpart)
  Link = 1,               // href, image-map areas, new starting addresses
  Image = 2,              // embedded image or file
  Background = 3,         // background graphic
  Frame = 4,              // frame page (src of other elements)
  FormGet = 5,            // action of a form of only submit/hidden inputs
  JavaClass = 6,          // Java class
  RedirectTarget = 7,     // older files: reached by a redirect
  MetaRefresh = 8,        // refresh target of a meta tag
  BaseHref = 9,           // base address of the rest of the page; never reported
  CodeBase = 10,          // code base for the following Java links
  ServerMap = 11,         // server-side image map
  AppCode = 12,           // reserved; treated like JavaClass
  AppCodeBase = 13,       // code base of an app element
  LowSrc = 14,            // low-resolution image
  DynSrc = 15,            // video or Flash file
  Reserved16 = 16,        // reserved, no meaning
  FormOther = 17,         // action of any other form; never added
  ObjectData = 18,        // data of an object or embed element
  Archive = 19,           // Java archive
  Resource = 20,          // resource file, playlist line
  CodeBaseResource = 21,  // resource resolved against the code base
  AppletResource = 22,    // resource of an applet, saved beside its class
  AppletClass = 23,       // reserved
  StyleUrl = 24,          // url( ) in a style
  ScriptTagOther = 25,    // reserved; reported but never rewritten
  LinkHref = 26,          // style sheet or icon of a link element
  ScriptSrc = 27,         // script file
  ScriptString = 28,      // address in script text; reported as Link
  ScriptFile = 29,        // image, style or script address in script text; reported as Image
  StyleImport = 30,       // @import in a style
};
