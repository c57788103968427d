// The profile-file text format on strings alone.
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "IniText.h"

using namespace std::string_literals;

namespace {

// Each lookup parses the text anew, so nothing carries over from an earlier call. A missing key
// comes back as "(none)", which stays distinct from a key whose value is empty, and the result is
// a string of its own that no longer depends on `doc`.
std::string find(const std::string& text, const char* section, const char* key) {
    IniDocument doc(text);
    return std::string(doc.Find(section, key).value_or("(none)"));
}

} // namespace

TEST(IniDocument, FindsNamesRegardlessOfCaseAndOnlyInTheirSection) {
    // For "FRMMAIN"/"appWidth" the header "[ FrmMain ]" matches with the blanks inside its
    // brackets dropped. Then "  APPWIDTH = 400" gives " 400": blanks around the name are dropped,
    // but everything after the '=' belongs to the value.
    const std::string text = "top=0\n"
                             "; Key=comment\n"
                             "[ FrmMain ]\n"
                             "  APPWIDTH = 400\n"
                             "#Other=1\n"
                             "appwidth=500\n"
                             "x=[Logging]\n"
                             " \t[Logging]\n"
                             "Key=logging\n"
                             "[frmmain]\n"
                             "Late=1\n";
    const std::tuple<const char*, const char*, std::string> cases[] = {
        {"frmMain", "AppWidth", " 400"}, // the first one counts
        {"FRMMAIN", "appWidth", " 400"},
        {"frmMain", "Key", "(none)"},
        {"frmMain", "#Other", "(none)"},
        {"frmMain", "top", "(none)"},
        {"frmMain", "Late", "(none)"}, // only the first section counts
        {"logging", "KEY", "logging"},
        {"frmMain", "x", "[Logging]"}, // a '[' within a line opens nothing
    };
    for (const auto& [section, key, expected] : cases) {
        EXPECT_EQ(find(text, section, key), expected) << section << "/" << key;
    }
}

TEST(IniDocument, ALeadingByteOrderMarkIsNoPartOfTheFirstLine) {
    // Only one whole mark (EF BB BF) at the very start is skipped. In "twice" the second mark
    // stays in front of "[s]", so that line opens no section and k=4 is not found under "s".
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"before a section", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "1"},
        {"before a key of no section", "\xEF\xBB\xBFk=1\r\n[s]\r\nk=2\r\n", "2"},
        {"before blanks", "\xEF\xBB\xBF  [s]\nk=3", "3"},
        {"twice", "\xEF\xBB\xBF\xEF\xBB\xBF[s]\r\nk=4\r\n", "(none)"},
        {"not at the start", "\r\n\xEF\xBB\xBF[s]\r\nk=5\r\n", "(none)"},
        {"cut short", "\xEF\xBB[s]\r\nk=6\r\n", "(none)"},
    };
    for (const auto& [what, text, expected] : cases) {
        EXPECT_EQ(find(text, "s", "k"), expected) << what;
    }
}

TEST(IniDocument, StoresChangeOnlyTheirValue) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // A store in place replaces the bytes from the '=' to the line end, so "  K = old" becomes "
    // K =v". A new key goes below the section's last key, or below its header, and ends in CR LF
    // even in an LF text. An unterminated line is completed first: "a=1" gains CR LF, "a=1\r" only
    // the LF. The ""s literals keep the embedded zero byte, at which a plain literal would end.
    const Case cases[] = {
        {"an empty text", "", "[s]\r\nk=v\r\n"},
        {"in place, LF", "[s]\nk=old\nx=1\n", "[s]\nk=v\nx=1\n"},
        {"in place, CR LF", "; c\r\n[s]\r\nk=old\r\n", "; c\r\n[s]\r\nk=v\r\n"},
        {"in place, unterminated", "[s]\r\nk=old", "[s]\r\nk=v"},
        {"in place, keeps the spelling", "[S]\r\n  K = old\r\n", "[S]\r\n  K =v\r\n"},
        {"after the section's last key", "[s]\r\na=1\r\n\r\n; next\r\n[t]\r\nb=2\r\n",
         "[s]\r\na=1\r\nk=v\r\n\r\n; next\r\n[t]\r\nb=2\r\n"},
        {"into an empty section", "[s]\n[t]\n", "[s]\nk=v\r\n[t]\n"},
        {"a comment is no key", "[s]\r\n;k=old\r\n", "[s]\r\nk=v\r\n;k=old\r\n"},
        {"after an unterminated last key", "[s]\r\na=1", "[s]\r\na=1\r\nk=v\r\n"},
        {"after a text cut between CR and LF", "[s]\r\na=1\r", "[s]\r\na=1\r\nk=v\r\n"},
        {"a new section at the end", "[t]\nb=2", "[t]\nb=2\r\n[s]\r\nk=v\r\n"},
        {"into the first of two sections", "[s]\r\na=1\r\n[t]\r\n[s]\r\nk=old\r\n",
         "[s]\r\na=1\r\nk=v\r\n[t]\r\n[s]\r\nk=old\r\n"},
        {"other bytes untouched", "x\0\xff\r\n\r\n[s]\r\n k\t=1\r\n"s,
         "x\0\xff\r\n\r\n[s]\r\n k\t=v\r\n"s},
        {"a byte-order mark stays", "\xEF\xBB\xBF[s]\r\nk=old\r\n", "\xEF\xBB\xBF[s]\r\nk=v\r\n"},
        {"a byte-order mark alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF[s]\r\nk=v\r\n"},
        {"a byte-order mark and no section", "\xEF\xBB\xBFk=0",
         "\xEF\xBB\xBFk=0\r\n[s]\r\nk=v\r\n"},
    };
    for (const auto& c : cases) {
        IniDocument doc(c.before);
        const std::string after = doc.WithStores({{"s", "k", "v"}});
        EXPECT_EQ(after, c.after) << c.what;
        // Reading the result back shows that the stored key is also found again, beyond the bytes
        // being as expected.
        EXPECT_EQ(find(after, "s", "k"), "v") << c.what;
    }
}

TEST(IniDocument, TheNamesAndValuesTheFormatCanCarry) {
    for (const char* name : {"s", "frmMain", "a b", "a=b", "[x", "#x"}) {
        EXPECT_TRUE(IniCanCarrySection(name)) << name;
    }
    // A ']' would close the header early, a line break would split it, and outer blanks would be
    // lost on reading. An '=' does no harm behind the opening '['.
    for (const char* name : {"", " s", "s ", "a]b", "a\nb", "a\rb"}) {
        EXPECT_FALSE(IniCanCarrySection(name)) << name;
    }
    for (const char* name : {"k", "a b", "a]b", "k[", "k;"}) {
        EXPECT_TRUE(IniCanCarryKey(name)) << name;
    }
    // An '=' would end the name early, and a leading '[', ';' or '#' would make the line a header
    // or a comment. Further in, as in "k[" and "k;", they are plain characters.
    for (const char* name : {"", " k", "k\t", "a=b", "[k", ";k", "#k", "a\nb"}) {
        EXPECT_FALSE(IniCanCarryKey(name)) << name;
    }
    // A value runs to the end of its line, so blanks, '=' and comment signs pass, while CR and LF
    // are refused.
    EXPECT_TRUE(IniCanCarryValue(" a=b ;#[]\t\xff"));
    EXPECT_FALSE(IniCanCarryValue("a\rb"));
    EXPECT_FALSE(IniCanCarryValue("a\n"));
}
