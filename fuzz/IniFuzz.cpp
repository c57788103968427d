// Takes arbitrary bytes as the content of an INI file and reads it through TIniFile and
// Settings::Read, then stores into it, checking what must hold whatever the file holds.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "IniFile.h"
#include "Screen.h"
#include "Settings.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// No stored value can hold a line feed, so this default shows that a key was missing.
const std::string kMissing = "\n";

// Keys that the settings record does not know, which its Write must leave alone.
constexpr SettingsKey kOtherKeys[] = {{"Other", "Key"}, {"a", "b"}, {"S", "k"}};

// The record's keys, then the others.
const std::vector<SettingsKey> kKeys = [] {
    std::vector<SettingsKey> keys(std::begin(SettingsKeys::All), std::end(SettingsKeys::All));
    keys.insert(keys.end(), std::begin(kOtherKeys), std::end(kOtherKeys));
    return keys;
}();
const std::size_t kFirstOtherKey = std::size(SettingsKeys::All);

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

const std::string& workFile() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qc-ini-fuzz-XXXXXX";
        check(mkdtemp(dir.data()) != nullptr, "a work directory can be made");
        return dir + "/fuzz.ini";
    }();
    return path;
}

void putFile(const std::string& path, const uint8_t* data, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "the input file can be made");
    check(size == 0 || write(fd, data, size) == static_cast<ssize_t>(size), "the input is written");
    close(fd);
}

std::vector<std::string> readAll(const TIniFile& ini) {
    std::vector<std::string> values;
    for (const auto& [section, key] : kKeys) {
        values.push_back(ini.ReadString(section, key, kMissing));
    }
    return values;
}

std::string getFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0, "the file can be opened");
    std::string content;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        content.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return content;
}

void checkReads(const TIniFile& ini) {
    for (const auto& [section, key] : kKeys) {
        const std::string text = ini.ReadString(section, key, kMissing);
        const int32_t number = ini.ReadInteger(section, key, 12345);
        if (text == kMissing) {
            check(number == 12345, "a missing key reads as its default");
            check(ini.ReadBool(section, key, true), "a missing flag reads as its default");
            continue;
        }
        check(text.size() <= IniMaxValueLength, "a text is cut");
        check(text.find('\n') == std::string::npos, "a text holds no line feed");
        check(number == ParseIniInteger(text).value_or(12345), "a number reads through its text");
        check(ini.ReadBool(section, key, false) == (ini.ReadInteger(section, key, 0) != 0),
              "a flag is a number");
    }
}

void checkPlacement(const Settings& s) {
    check(s.AppWidth >= 250 && s.AppWidth <= kScreenWidth + 20, "the width is in its range");
    check(s.AppHeight >= 200 && s.AppHeight <= kScreenHeight + 20, "the height is in its range");
    check(int64_t{s.AppPositionX} + s.AppWidth <= kScreenWidth, "the window ends on the screen");
    check(int64_t{s.AppPositionY} + s.AppHeight <= kScreenHeight, "the window ends on the screen");
    check(s.AppPositionX >= 0 || s.AppPositionX == kScreenWidth - s.AppWidth, "left edge");
    check(s.AppPositionY >= 0 || s.AppPositionY == kScreenHeight - s.AppHeight, "top edge");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetScreenSizeSource([] { return ScreenSize{kScreenWidth, kScreenHeight}; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = workFile();
    putFile(path, data, size);

    TIniFile ini(path);
    checkReads(ini);

    Settings settings;
    check(settings.Read(path), "Read runs through");
    checkPlacement(settings);

    // One store changes the value it stores and no other, in the file and, before it goes out,
    // in what the object reads.
    const std::size_t which = size == 0 ? 0 : data[0] % kKeys.size();
    const std::string value = " v" + std::to_string(size) + "=x ";
    std::vector<std::string> expected = readAll(ini);
    expected[which] = value;
    ini.WriteString(kKeys[which].section, kKeys[which].name, value);
    check(readAll(ini) == expected, "a buffered store reads back");
    try {
        ini.UpdateFile();
    } catch (const IniFileError& e) {
        std::fprintf(stderr, "store failed: %s\n", e.what());
        check(false, "a store into a writable file succeeds");
    }
    const TIniFile stored(path);
    check(readAll(stored) == expected, "a store changes its own value only");
    checkReads(stored);
    const std::string_view bom = "\xEF\xBB\xBF";
    const std::string beforeWrite = getFile(path);
    check(beforeWrite.starts_with(bom) ==
              std::string_view(reinterpret_cast<const char*>(data), size).starts_with(bom),
          "a store keeps a byte-order mark and adds none");

    // The record read goes back and comes back unchanged, and leaves other keys alone; a project
    // directory with a CR in it cannot be stored.
    const bool storable = settings.ProjectDir.find('\r') == std::string::npos;
    const std::vector<std::string> before = readAll(stored);
    check(settings.Write(path) == storable, "Write fails only on a line break");
    if (storable) {
        Settings back;
        check(back.Read(path), "Read runs through");
        check(back == settings, "Write then Read gives the record back");
        const std::vector<std::string> after = readAll(TIniFile(path));
        for (std::size_t i = kFirstOtherKey; i < kKeys.size(); ++i) {
            check(after[i] == before[i], "Write leaves other keys alone");
        }

        // The record's stores, made together, give the file that they give one at a time.
        const std::string oneByOne = path + ".one-by-one";
        putFile(oneByOne, reinterpret_cast<const uint8_t*>(beforeWrite.data()), beforeWrite.size());
        for (std::size_t i = 0; i < kFirstOtherKey; ++i) {
            TIniFile single(oneByOne);
            single.WriteString(kKeys[i].section, kKeys[i].name, after[i]);
            single.UpdateFile();
        }
        check(getFile(oneByOne) == getFile(path), "stores made together are made as one by one");
    }
    return 0;
}
