#include "FileVersion.h"
#include "BuildStamp.h"
#include "TempTree.h"

#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

using testtree::TempDir;

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// File offset of the version note section, found from the section headers by hand (64-bit
// little-endian, as the helpers are built for this host), so the damage lands where it matters
// independently of the reader under test.
size_t noteOffset(const std::string& image) {
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    Elf64_Shdr names;
    std::memcpy(&names, image.data() + eh.e_shoff + eh.e_shstrndx * sizeof(Elf64_Shdr),
                sizeof names);
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
        if (std::strcmp(image.data() + names.sh_offset + sh.sh_name, ".note.quarnel.version") ==
            0) {
            return sh.sh_offset;
        }
    }
    throw std::runtime_error("no version note section");
}

TEST(GetFileVersionText, ReadsTheNoteOfAHelperWithoutPadding) {
    EXPECT_EQ(GetFileVersionText(QC_NOTED_HELPER), "1.10.0.255");
}

TEST(GetFileVersionText, ReadsTheProjectVersionFromAProgramBuiltLikeTheExecutable) {
    EXPECT_EQ(GetFileVersionText(QC_PROJECT_VERSION_HELPER), "0.0.2.0");
}

#ifdef QC_PROGRAM
TEST(GetFileVersionText, ReadsTheProgramsOwnVersion) {
    EXPECT_EQ(GetFileVersionText(QC_PROGRAM), "0.0.2.0");
}
#endif

TEST(GetFileVersionText, IsEmptyForFilesWithoutANote) {
    TempDir dir;
    testtree::touch(dir / "notes.txt", "Quarnel clean 1.10.0.255\n");
    testtree::touch(dir / "empty");
    testtree::mkdirp(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0); // must not make the open wait
    for (const std::string& path : {std::string(QC_PLAIN_HELPER), dir / "notes.txt", dir / "empty",
                                    dir / "folder", dir / "fifo", dir / "missing", std::string()}) {
        EXPECT_EQ(GetFileVersionText(path), "") << path;
    }
}

TEST(GetFileVersionText, IsEmptyForADamagedCopy) {
    const std::string image = testtree::readFile(QC_NOTED_HELPER);
    const size_t note = noteOffset(image);
    TempDir dir;

    // The copy mechanism itself keeps the note readable.
    writeFile(dir / "intact", image);
    ASSERT_EQ(GetFileVersionText(dir / "intact"), "1.10.0.255");

    struct Cut {
        const char* what;
        size_t size;
    };
    for (const Cut& cut :
         {Cut{"inside the note", note + 20}, Cut{"at half the size", image.size() / 2},
          Cut{"after the ELF header", sizeof(Elf64_Ehdr)}, Cut{"inside the identification", 10}}) {
        writeFile(dir / "cut", image.substr(0, cut.size));
        EXPECT_EQ(GetFileVersionText(dir / "cut"), "") << cut.what;
    }

    for (const std::uint32_t descsz : {0u, 6u, 12u, 0xfffffff0u}) {
        std::string damaged = image;
        std::memcpy(damaged.data() + note + 4, &descsz, sizeof descsz);
        writeFile(dir / "damaged", damaged);
        EXPECT_EQ(GetFileVersionText(dir / "damaged"), "") << "descsz " << descsz;
    }
}

TEST(BuildStamp, ShowsTheCompileDateWithABlankBeforeADayBelowTen) {
#ifdef QC_STAMP_EPOCH
    // This test program compiles BuildStamp.cpp with SOURCE_DATE_EPOCH at 5 October 2012 22:48:20
    // UTC.
    EXPECT_EQ(BuildStamp(), "Oct  5 2012, 22:48:20");
#else
    GTEST_SKIP() << "the compiler does not take the date from SOURCE_DATE_EPOCH";
#endif
}

} // namespace
