#pragma once

// Helpers at the Win32 boundary of the Windows build: the core keeps UTF-8, the W functions take
// UTF-16.
#include <cstdint>
#include <string>

// `text` (UTF-8) as UTF-16; bytes that are not valid UTF-8 become U+FFFD.
std::wstring Widen(const std::string& text);

// `count` UTF-16 units at `text` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(const wchar_t* text, std::size_t count);
// As Narrow, into `out` (whose room is kept for the next text).
void NarrowInto(std::string& out, const wchar_t* text, std::size_t count);
inline std::string Narrow(const std::wstring& text) {
    return Narrow(text.data(), text.size());
}

// The directory `path` ("\\?\" form or not) without the "\\?\" prefix, for the calls that do not
// take it (the shell's): "\\?\C:\x" gives "C:\x", "\\?\UNC\s\sh\x" gives "\\s\sh\x".
std::wstring WithoutLongPrefix(const std::wstring& path);

// The final path of the open file or directory `handle` (GetFinalPathNameByHandleW, "\\?\" form),
// or "" when Windows does not give it.
std::wstring FinalPathOf(void* handle);

// What the system says of the file that `handle` refers to (GetFileInformationByHandle): its
// volume's serial number, its file id and its attributes. False, `identity` untouched, when it
// does not say.
struct FileIdentity {
    unsigned long volume = 0;
    std::uint64_t id = 0;
    unsigned long attributes = 0;
};
bool IdentityOf(void* handle, FileIdentity& identity);

// True when the directory at `finalPath` (as FinalPathOf gives it) is the root of a volume: a
// root as text, or where GetVolumePathNameW stops (a volume mounted in a folder of another).
bool IsVolumeRoot(const std::wstring& finalPath);

// True when `name` names one entry of a directory and nothing else: not empty, "." or "..", and
// without '\', '/', ':' (a stream) or NUL.
bool IsPlainEntryName(const std::string& name);

struct HeldDirectory;

// `name` (UTF-8) as the W calls take it: the entry's own UTF-16 name where `name` is the entry
// that the enumeration holding `dir` delivered last (so that a name holding an unpaired
// surrogate, which UTF-8 cannot carry, still names that entry), else its conversion.
std::wstring EntryName(const HeldDirectory& dir, const std::string& name);

// Appends EntryName(dir, name) to `out`.
void AppendEntryName(std::wstring& out, const HeldDirectory& dir, const std::string& name);
