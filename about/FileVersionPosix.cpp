#include "FileVersion.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "UniqueFd.h"
#include "VersionNote.h"

namespace {

struct ElfEnder {
    void operator()(Elf* elf) const { elf_end(elf); }
};

using Parts = std::array<unsigned, 4>;

// The version parts of one note, if it is ours and whole. The descriptor is raw bytes in the
// file's byte order (libelf translates only the note headers).
std::optional<Parts> readNote(const Elf_Data* data, const GElf_Nhdr& note, size_t nameOffset,
                              size_t descOffset, bool bigEndian) {
    if (note.n_type != versionnote::kType || note.n_namesz != sizeof(versionnote::kName)) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const unsigned char*>(data->d_buf);
    if (std::memcmp(bytes + nameOffset, versionnote::kName, sizeof(versionnote::kName)) != 0) {
        return std::nullopt;
    }
    if (note.n_descsz != versionnote::kDescSize) {
        return std::nullopt;
    }
    Parts parts{};
    for (size_t i = 0; i < parts.size(); ++i) {
        const unsigned char* p = bytes + descOffset + 2 * i;
        parts[i] = bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    }
    return parts;
}

std::optional<Parts> findVersion(Elf* elf) {
    const char* ident = elf_getident(elf, nullptr);
    if (elf_kind(elf) != ELF_K_ELF || ident == nullptr) {
        return std::nullopt;
    }
    const bool bigEndian = ident[EI_DATA] == ELFDATA2MSB;
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr shdr;
        if (gelf_getshdr(scn, &shdr) == nullptr || shdr.sh_type != SHT_NOTE) {
            continue;
        }
        Elf_Data* data = elf_getdata(scn, nullptr);
        if (data == nullptr || data->d_buf == nullptr) {
            continue;
        }
        GElf_Nhdr note;
        size_t nameOffset = 0;
        size_t descOffset = 0;
        // gelf_getnote returns 0 at the end and for a note that overruns the section.
        for (size_t offset = 0;
             (offset = gelf_getnote(data, offset, &note, &nameOffset, &descOffset)) != 0;) {
            if (auto parts = readNote(data, note, nameOffset, descOffset, bigEndian)) {
                return parts;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::string GetFileVersionText(const std::string& path) {
    if (elf_version(EV_CURRENT) == EV_NONE) {
        return {};
    }
    // A FIFO at `path` must not make the open wait, nor a device be read.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    // Ended before the descriptor is closed.
    const std::unique_ptr<Elf, ElfEnder> elf(elf_begin(fd.get(), ELF_C_READ, nullptr));
    if (!elf) {
        return {};
    }
    const auto parts = findVersion(elf.get());
    if (!parts) {
        return {};
    }
    std::string text = std::to_string((*parts)[0]);
    for (size_t i = 1; i < parts->size(); ++i) {
        text += '.' + std::to_string((*parts)[i]);
    }
    return text;
}
