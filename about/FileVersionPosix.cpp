#include "FileVersion.h"

#include <dlfcn.h>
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

// libelf, opened when a version is first read rather than linked: the program's start, which
// reads no version before its first paint, does not load it. The functions are libelf's own, by
// their declared types.
struct ElfLibrary {
    decltype(&::elf_version) elf_version = nullptr;
    decltype(&::elf_begin) elf_begin = nullptr;
    decltype(&::elf_end) elf_end = nullptr;
    decltype(&::elf_kind) elf_kind = nullptr;
    decltype(&::elf_getident) elf_getident = nullptr;
    decltype(&::elf_nextscn) elf_nextscn = nullptr;
    decltype(&::elf_getdata) elf_getdata = nullptr;
    decltype(&::gelf_getshdr) gelf_getshdr = nullptr;
    decltype(&::gelf_getnote) gelf_getnote = nullptr;
};

template <class Function> bool Bind(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

// libelf with every function found and its version accepted, or null; opened once, and kept
// open for the rest of the process.
const ElfLibrary* Libelf() {
    static const ElfLibrary* const library = []() -> const ElfLibrary* {
        void* handle = dlopen("libelf.so.1", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return nullptr;
        }
        static ElfLibrary bound;
        if (!Bind(handle, "elf_version", bound.elf_version) ||
            !Bind(handle, "elf_begin", bound.elf_begin) ||
            !Bind(handle, "elf_end", bound.elf_end) || !Bind(handle, "elf_kind", bound.elf_kind) ||
            !Bind(handle, "elf_getident", bound.elf_getident) ||
            !Bind(handle, "elf_nextscn", bound.elf_nextscn) ||
            !Bind(handle, "elf_getdata", bound.elf_getdata) ||
            !Bind(handle, "gelf_getshdr", bound.gelf_getshdr) ||
            !Bind(handle, "gelf_getnote", bound.gelf_getnote) ||
            bound.elf_version(EV_CURRENT) == EV_NONE) {
            dlclose(handle);
            return nullptr;
        }
        return &bound;
    }();
    return library;
}

struct ElfEnder {
    const ElfLibrary* lib;
    void operator()(Elf* elf) const { lib->elf_end(elf); }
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

std::optional<Parts> findVersion(const ElfLibrary& lib, Elf* elf) {
    const char* ident = lib.elf_getident(elf, nullptr);
    if (lib.elf_kind(elf) != ELF_K_ELF || ident == nullptr) {
        return std::nullopt;
    }
    const bool bigEndian = ident[EI_DATA] == ELFDATA2MSB;
    for (Elf_Scn* scn = lib.elf_nextscn(elf, nullptr); scn != nullptr;
         scn = lib.elf_nextscn(elf, scn)) {
        GElf_Shdr shdr;
        if (lib.gelf_getshdr(scn, &shdr) == nullptr || shdr.sh_type != SHT_NOTE) {
            continue;
        }
        Elf_Data* data = lib.elf_getdata(scn, nullptr);
        if (data == nullptr || data->d_buf == nullptr) {
            continue;
        }
        GElf_Nhdr note;
        size_t nameOffset = 0;
        size_t descOffset = 0;
        // gelf_getnote returns 0 at the end and for a note that overruns the section.
        for (size_t offset = 0;
             (offset = lib.gelf_getnote(data, offset, &note, &nameOffset, &descOffset)) != 0;) {
            if (auto parts = readNote(data, note, nameOffset, descOffset, bigEndian)) {
                return parts;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::string GetFileVersionText(const std::string& path) {
    const ElfLibrary* lib = Libelf();
    if (lib == nullptr) {
        return {};
    }
    // A FIFO at `path` must not make the open wait, nor a device be read.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    // Ended before the descriptor is closed.
    const std::unique_ptr<Elf, ElfEnder> elf(lib->elf_begin(fd.get(), ELF_C_READ, nullptr),
                                             ElfEnder{lib});
    if (!elf) {
        return {};
    }
    const auto parts = findVersion(*lib, elf.get());
    if (!parts) {
        return {};
    }
    std::string text = std::to_string((*parts)[0]);
    for (size_t i = 1; i < parts->size(); ++i) {
        text += '.' + std::to_string((*parts)[i]);
    }
    return text;
}
