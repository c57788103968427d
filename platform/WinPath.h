#pragma once

#include <string>

// The path rules of Windows, as text: pure functions, built on every platform so that their
// tables are tested everywhere. The Windows build's ExtractFilePath and ChangeFileExt are these.
namespace winpath {

// Everything up to and including the last '\' or ':' of `path`; "" when it has neither.
std::string ExtractFilePath(const std::string& path);

// `path` with the extension of its file name (the text from the last '.' after the last '\' or
// ':') replaced by `ext`; a file name without a '.' gets `ext` appended.
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// The length of the root of `path` ("C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\",
// "\\.\C:\", "\\?\Volume{...}\", a lone "\" or "C:"), separators after it included; 0 for a
// relative path. '/' counts as '\' except after "\\?\", where Windows takes the text literally.
std::size_t RootLength(const std::string& path);

// True when `path` names a volume or share root however it is spelt: a root (see RootLength)
// followed by nothing but separators, "." and ".." components (".." stays at the root, as
// Windows resolves it), or "C:" alone.
bool IsRootPath(const std::string& path);

// True when the directory `path` (an absolute path as Windows hands it back, "\\?\" forms
// included) is, or lies inside, one of the system's folders at a volume root that a walk never
// enters: "$Recycle.Bin" and "System Volume Information", in any letter case.
bool IsInSystemFolder(const std::string& path);

// True when `name` is one of those folders' names, in any letter case.
bool IsSystemFolderName(const std::string& name);

} // namespace winpath
