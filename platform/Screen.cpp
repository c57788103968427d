#include "Screen.h"

namespace {
ScreenSizeSource& Source() {
    static ScreenSizeSource source;
    return source;
}
} // namespace

void SetScreenSizeSource(ScreenSizeSource source) {
    Source() = std::move(source);
}

ScreenSize GetScreenSize() {
    const auto& source = Source();
    return source ? source() : ScreenSize{1024, 768};
}
