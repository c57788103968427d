#pragma once

#include <string>
#include <string_view>

// Path rules as text: pure functions, built on every platform so that their tables are tested
// everywhere. The directory part and the extension are written once over either platform's
// separators (FileUtils.h picks the running one's); the rest are the rules of Windows.
namespace winpath {

// The characters after which a file name starts: on Windows '\' and ':' (after a drive), on
// Linux '/'.
inline constexpr std::string_view kWindowsDelimiters = "\\:";
inline constexpr std::string_view kPosixDelimiters = "/";

// Everything up to and including the last of `delimiters` in `path`; "" when it has none.
std::string ExtractFilePath(const std::string& path, std::string_view delimiters);

// `path` with the extension of its file name (the text from the last '.' after the last of
// `delimiters`) replaced by `ext`; a file name without a '.' gets `ext` appended.
std::string ChangeFileExt(const std::string& path, const std::string& ext,
                          std::string_view delimiters);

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

// True when `name` (UTF-8) is a path component that the Win32 path parser takes as it is, so
// that a plain (not "\\?\") path through it reaches the entry of that name. False for an empty
// name, "." and "..", a name ending in '.' or ' ' (Win32 drops them), one holding a character
// Win32 names cannot hold (control characters, < > : " / \ | ? *; '*' and '?' would also be
// wildcards to the shell), and a device name in any letter case, alone or before an extension
// or spaces: CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, COM and LPT with a superscript 1, 2 or 3,
// CONIN$, CONOUT$ ("nul.txt" and "Com1 .c" are devices to Windows 10). Windows applies the device
// rule to the last component only and Windows 11 to fewer names; this holds it for every
// component, as the older and wider rule.
bool KeepsItsName(const std::string& name);

// True when every component of `path` after its root (RootLength) keeps its name (KeepsItsName),
// and the path is a plain, fully qualified one: "\\?\" and "\\.\" paths, and a path without a
// root ending in a separator ("x\y", "C:x"), are not.
// Empty components (doubled separators) count as rewritten, since Win32 collapses them.
bool KeepsItsComponents(const std::string& path);

// The "\\?\" form of the fully qualified path `path`, which Win32 passes on without rewriting
// any of it: '/' as '\', empty and "." components dropped, ".." taking off the component before
// it (never the root), every other component kept as it is (a trailing dot or blank, a device
// name). "C:\x" gives "\\?\C:\x", "\\s\sh\x" gives "\\?\UNC\s\sh\x", a "\\?\" path stays as it
// is. "" for a path that is not fully qualified ("x", "\x", "C:", "C:x") and for a "\\.\" one.
std::string ExactLongPath(const std::string& path);

} // namespace winpath
