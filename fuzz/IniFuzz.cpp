// Takes arbitrary bytes as the text of an INI file. The text format is checked on the string
// itself (IniDocument): finds and stores, whatever the text holds. The settings record then reads
// and stores the same bytes through a file, as the program does.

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
#include "IniText.h"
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
    std::vector<SettingsKey> keys;
    for (const SettingsEntry& entry : SettingsTable) {
        keys.push_back(entry.key);
    }
    keys.insert(keys.end(), std::begin(kOtherKeys), std::end(kOtherKeys));
    return keys;
}();
const std::size_t kFirstOtherKey = std::size(SettingsTable);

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

std::vector<std::string> readAll(IniDocument& doc) {
    std::vector<std::string> values;
    for (const auto& [section, key] : kKeys) {
        values.emplace_back(doc.Find(section, key).value_or(kMissing));
    }
    return values;
}

std::vector<std::string> readAll(const TIniFile& ini) {
    std::vector<std::string> values;
    for (const auto& [section, key] : kKeys) {
        values.push_back(ini.ReadString(section, key, kMissing));
    }
    return values;
}

void checkReads(IniDocument& doc) {
    for (const auto& [section, key] : kKeys) {
        const auto text = doc.Find(section, key);
        if (!text) {
            continue;
        }
        check(text->find('\n') == std::string_view::npos, "a value holds no line feed");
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
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniDocument doc(text);
    checkReads(doc);

    // One store changes the value it stores and no other.
    const std::size_t which = size == 0 ? 0 : data[0] % kKeys.size();
    const std::string value = " v" + std::to_string(size) + "=x ";
    std::vector<std::string> expected = readAll(doc);
    expected[which] = value;
    const std::string stored = doc.WithStores({{kKeys[which].section, kKeys[which].name, value}});
    IniDocument storedDoc(stored);
    check(readAll(storedDoc) == expected, "a store changes its own value only");
    checkReads(storedDoc);
    const std::string_view bom = "\xEF\xBB\xBF";
    check(std::string_view(stored).starts_with(bom) == std::string_view(text).starts_with(bom),
          "a store keeps a byte-order mark and adds none");

    // The record's keys stored together give the text that they give one at a time.
    std::vector<IniStore> all;
    for (std::size_t i = 0; i < kFirstOtherKey; ++i) {
        all.push_back({kKeys[i].section, kKeys[i].name, std::to_string(i)});
    }
    std::string oneByOne = stored;
    for (const IniStore& store : all) {
        oneByOne = IniDocument(oneByOne).WithStores({store});
    }
    check(oneByOne == storedDoc.WithStores(all), "stores made together are made as one by one");

    // The settings record through a file of the stored text: it reads within the screen, goes
    // back and comes back unchanged, and leaves other keys alone; a project directory with a CR
    // in it cannot be stored.
    const std::string& path = workFile();
    putFile(path, reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
    const TIniFile ini(path);
    for (const auto& [section, key] : kKeys) {
        const std::string cut = ini.ReadString(section, key, kMissing);
        check(cut.size() <= IniMaxValueLength, "a text is cut");
        check(ini.ReadInteger(section, key, 12345) ==
                  (cut == kMissing ? 12345 : ParseIniInteger(cut).value_or(12345)),
              "a number reads through its text");
    }
    Settings settings;
    check(settings.Read(path), "Read runs through");
    checkPlacement(settings);
    const std::vector<std::string> before = readAll(ini);
    const bool storable = settings.ProjectDir.find('\r') == std::string::npos;
    check(settings.Write(path) == storable, "Write fails only on a line break");
    Settings back;
    check(back.Read(path), "Read runs through");
    check(back == settings, "Write then Read gives the record back");
    const std::vector<std::string> after = readAll(TIniFile(path));
    for (std::size_t i = kFirstOtherKey; i < kKeys.size(); ++i) {
        check(after[i] == before[i], "Write leaves other keys alone");
    }
    return 0;
}
