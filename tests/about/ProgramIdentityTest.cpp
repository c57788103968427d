// The Windows program's identity as Windows reads it from the executable: the version texts that
// Explorer's properties show, the icon with its seven sizes, and the application manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// The empty wide literal joins the macro's literal, so the whole string is wide even if the macro
// expands to a plain one.
const wchar_t kProgram[] = L"" QC_PROGRAM_W;

std::wstring VersionText(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // Testing for zero length also keeps length - 1 from wrapping round to a huge unsigned count.
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
        return L"<none>";
    // The length counts the terminating zero.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

std::string Narrow(const std::wstring& text) {
    // The first call only measures. With an explicit length no terminator is counted, so size fits
    // the text exactly; an empty text gives 0 and an empty result.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

TEST(ProgramIdentity, VersionTextsComeFromTheProjectVersion) {
    const DWORD size = GetFileVersionInfoSizeW(kProgram, nullptr);
    ASSERT_NE(size, 0u) << GetLastError();
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(kProgram, 0, size, info.data()));
    EXPECT_EQ(Narrow(VersionText(info, L"FileVersion")), QC_PROJECT_VERSION);
    EXPECT_EQ(Narrow(VersionText(info, L"ProductVersion")), QC_PROJECT_VERSION);
    EXPECT_EQ(Narrow(VersionText(info, L"ProductName")), "Quarnel clean");
    EXPECT_EQ(Narrow(VersionText(info, L"FileDescription")), "Quarnel clean");
    EXPECT_EQ(Narrow(VersionText(info, L"OriginalFilename")), "quarnel-clean.exe");
    // Narrow turns the sign into the two bytes C2 A9, so this literal matches only when the
    // compiler encodes narrow strings as UTF-8.
    EXPECT_EQ(Narrow(VersionText(info, L"LegalCopyright")),
              "Copyright \u00a9 2026 The Quarnel clean authors");
}

// The executable's resources, loaded as data (nothing of it runs).
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExW(kProgram, nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    void TearDown() override {
        // TearDown also runs after the assertion in SetUp has failed, when there is no module to
        // free.
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    // Takes the type before the name, the reverse of FindResourceW. The bytes are copied with
    // their explicit size, since binary resources contain zeros, and they outlive the module. A
    // missing resource gives an empty string.
    std::string Resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr)
            return {};
        HGLOBAL loaded = LoadResource(module_, found);
        const auto* data = static_cast<const char*>(LockResource(loaded));
        return std::string(data, SizeofResource(module_, found));
    }
    HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, TheIconHoldsSevenSizes) {
    // A group icon: a header of three 16-bit words (the last the count), then 14-byte entries
    // whose first byte is the width (0 for 256).
    const std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u);
    // The count is little-endian: bytes 7 and 0 give 7 | 0 << 8 = 7. Going through uint8_t stops a
    // char above 127 from extending its sign.
    const auto count = std::uint16_t(std::uint8_t(group[4]) | std::uint8_t(group[5]) << 8);
    // For seven icons this is 6 + 14 * 7 = 104 bytes. The exact match also keeps each group[6 + 14
    // * i] below within bounds.
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::set<int> sides;
    for (int i = 0; i < count; ++i) {
        const int width = std::uint8_t(group[6 + 14 * i]);
        sides.insert(width == 0 ? 256 : width);
    }
    EXPECT_EQ(sides, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
    // Windows picks from it by size.
    HICON large = static_cast<HICON>(
        LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 48, 48, LR_DEFAULTCOLOR));
    EXPECT_NE(large, nullptr);
    // Loaded without LR_SHARED, the icon belongs to the caller and has to be destroyed here.
    if (large != nullptr)
        DestroyIcon(large);
}

TEST_F(ProgramResources, TheManifestAsksForTheModernWindowsBehaviour) {
    const std::string manifest = Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    ASSERT_FALSE(manifest.empty());
    // The parts are searched as literal text, so a change of spacing or attribute order in the
    // manifest fails too.
    for (const char* part :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2</dpiAwareness>",
          "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
          "UTF-8</activeCodePage>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

} // namespace
