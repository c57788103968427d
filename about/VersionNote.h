#pragma once

#include <cstdint>

// Layout of the ELF note that carries a program's fixed file version.
//
// The note sits in a section of its own, ".note.quarnel.version" (type SHT_NOTE, 4-byte aligned),
// and is laid out as every ELF note is, in the file's own byte order:
//
//   offset  size  field
//        0     4  namesz = 13 (the length of "QuarnelClean" with its terminating zero)
//        4     4  descsz = 8
//        8     4  type   = 1 (file version)
//       12    16  name   "QuarnelClean", zero-padded to a multiple of 4
//       28     8  desc   four unsigned 16-bit parts: major, minor, release, build
//
// A program gets the note from CMake: qc_add_version_note(<target> <major> <minor> <release>
// <build>) in about/VersionNote.cmake compiles a generated source with this record into the target
// itself (a static library would let the linker drop the unreferenced object).
namespace versionnote {

inline constexpr char kName[] = "QuarnelClean";
inline constexpr std::uint32_t kType = 1;
inline constexpr std::uint32_t kDescSize = 4 * sizeof(std::uint16_t);
inline constexpr char kSection[] = ".note.quarnel.version";

} // namespace versionnote
