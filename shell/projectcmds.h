// The project-file, export and maintenance commands of the project document
// (CZelDoc members defined in shell/projectcmds.cpp): their command ids and
// texts, and the pieces of the favourite files and the exported home page.
//
// User-interface thread only.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"
#include "resources/ids.h"

inline constexpr const char* kNeverRunText = "This project has never been run.";
inline constexpr const char* kLastRunFormat = "This project was last run on %m/%d/%Y";
inline constexpr const char* kRenamingText = "Filename settings have changed; renaming project files...";
inline constexpr const char* kSavePropertiesTitle = "Save Project Properties";
inline constexpr const char* kSavePropertiesFilter = "Project Properties (*.cfg)|*.cfg||";
inline constexpr const char* kLoadPropertiesTitle = "Load Project Properties";
inline constexpr const char* kLoadPropertiesFilter = "Project Properties(*.cfg)|*.cfg|All Files(*.*)|*.*||";
inline constexpr const char* kLoadPropertiesText =
    "Warning:  Loading new project properties will overwrite your current project's properties.  Are you "
    "sure "
    "you want to do this?";
inline constexpr const char* kClearDatabaseText =
    "Warning:  Clearing the project database will remove everything in the project except your starting "
    "pages "
    "and the project properties, and will also delete every file in the Project Folder.  Are you sure you "
    "want "
    "to do this?";
inline constexpr const char* kDeleteText =
    "Warning:  This action will delete the retrieved files from your hard disk for every selected address, "
    "and "
    "addresses owned by them.  It will also permanently disable these addresses, so that Netcrane QIV will "
    "not "
    "get these files again.  Are you sure you want to do this?";
inline constexpr const char* kTrimmedFormat = "%s dead files were removed from the project.";

// The first four lines of a favourite file for the address, each ending in
// CR LF (a file holding them names the same address).
CByteString FavoriteHead(const CByteString& address);
// The name a favourite file is given for a host: the host with every byte
// that a file name cannot hold turned into '-'; "favorite" for an empty one.
CByteString FavoriteBaseName(const char* host);

// Text for HTML: '&', '<', '>', '"' and '\'' as character references.
CByteString EscapeHtml(const CByteString& text);
// A relative path for an address in a page: '\' becomes '/', and every byte
// that would end or change the address ('%', '#', '?', blanks, quotes,
// control and non-ASCII bytes) is percent-escaped.
CByteString EscapeLinkPath(const CByteString& path);
