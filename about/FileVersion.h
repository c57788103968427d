#pragma once

#include <string>

// The fixed file version of the module at `path` (a file name as bytes), read from its
// "QuarnelClean" version note (see VersionNote.h): the four parts in unsigned decimal without
// leading zeros, joined by "." ("0.0.2.0"). The empty text when the file is missing or unreadable,
// is not ELF, has no such note, or its note is damaged (a descriptor of the wrong size, a note or
// section cut short). Nothing is reported; everything opened is released before the return.
// On Windows the module's VERSIONINFO resource is read (GetFileVersionInfoW, VerQueryValueW of
// "\\"): its fixed file version, the same text; the empty text when the file is missing or has no
// such resource.
std::string GetFileVersionText(const std::string& path);
