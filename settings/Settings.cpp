#include "Settings.h"

#include <algorithm>

#include "IniFile.h"
#include "Screen.h"

namespace {

const std::string kMainSection = "frmMain";
const std::string kLoggingSection = "Logging";
const std::string kApplicationSection = "Application";

constexpr int32_t kMinWidth = 250;
constexpr int32_t kMinHeight = 200;
// How far the window may stand out beyond the screen's edge.
constexpr int64_t kOversize = 20;

// A size outside [minimum, screen + kOversize] becomes the minimum.
int32_t fitSize(int32_t size, int32_t minimum, int64_t screen) {
    return (size < minimum || size > screen + kOversize) ? minimum : size;
}

// A negative edge becomes 0; then an edge whose far side lies beyond the screen is pulled back
// to end at it, which leaves a window larger than the screen standing out before its start.
int32_t fitEdge(int32_t edge, int32_t size, int64_t screen) {
    if (edge < 0) {
        edge = 0;
    }
    if (int64_t{edge} + size > screen) {
        const int64_t pulled = screen - size;
        edge = static_cast<int32_t>(std::clamp<int64_t>(pulled, INT32_MIN, INT32_MAX));
    }
    return edge;
}

} // namespace

bool Settings::Read(std::string path) {
    try {
        const TIniFile ini(std::move(path));
        const ScreenSize screen = GetScreenSize();
        const int64_t sx = screen.width;
        const int64_t sy = screen.height;

        AppWidth = ini.ReadInteger(kMainSection, "AppWidth", 350);
        AppHeight = ini.ReadInteger(kMainSection, "AppHeight", 300);
        AppWidth = fitSize(AppWidth, kMinWidth, sx);
        AppHeight = fitSize(AppHeight, kMinHeight, sy);

        AppPositionX = ini.ReadInteger(kMainSection, "AppPositionX", 30);
        AppPositionY = ini.ReadInteger(kMainSection, "AppPositionY", 30);
        AppPositionX = fitEdge(AppPositionX, AppWidth, sx);
        AppPositionY = fitEdge(AppPositionY, AppHeight, sy);

        Maximized = ini.ReadBool(kMainSection, "Maximized", false);
        AlwaysOnTop = ini.ReadBool(kMainSection, "AlwaysOnTop", false);

        LogToFile = ini.ReadBool(kLoggingSection, "LogToFile", false);
        MaxUiLogLines =
            static_cast<uint32_t>(ini.ReadInteger(kLoggingSection, "MaxUiLogLines", 1000));

        ProjectDir = ini.ReadString(kApplicationSection, "ProjectDir", "");
        DirsToDelete =
            static_cast<uint32_t>(ini.ReadInteger(kApplicationSection, "DirsToDelete", 0));
        FilesToDelete =
            static_cast<uint32_t>(ini.ReadInteger(kApplicationSection, "FilesToDelete", 0));
        return true;
    } catch (...) {
        return false;
    }
}

bool Settings::Write(std::string path) {
    try {
        TIniFile ini(std::move(path));
        ini.WriteInteger(kMainSection, "AppWidth", AppWidth);
        ini.WriteInteger(kMainSection, "AppHeight", AppHeight);
        ini.WriteInteger(kMainSection, "AppPositionX", AppPositionX);
        ini.WriteInteger(kMainSection, "AppPositionY", AppPositionY);
        ini.WriteBool(kMainSection, "Maximized", Maximized);
        ini.WriteBool(kMainSection, "AlwaysOnTop", AlwaysOnTop);

        // The unsigned fields go through the signed form and keep their bit pattern.
        ini.WriteBool(kLoggingSection, "LogToFile", LogToFile);
        ini.WriteInteger(kLoggingSection, "MaxUiLogLines", static_cast<int32_t>(MaxUiLogLines));

        ini.WriteString(kApplicationSection, "ProjectDir", ProjectDir);
        ini.WriteInteger(kApplicationSection, "DirsToDelete", static_cast<int32_t>(DirsToDelete));
        ini.WriteInteger(kApplicationSection, "FilesToDelete", static_cast<int32_t>(FilesToDelete));
        return true;
    } catch (...) {
        return false;
    }
}
