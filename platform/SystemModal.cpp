#include "SystemModal.h"

#include <utility>

namespace {
SystemModalHandler& Installed() {
    static SystemModalHandler handler;
    return handler;
}
} // namespace

void SetSystemModalHandler(SystemModalHandler handler) {
    Installed() = std::move(handler);
}

SystemModalScope::SystemModalScope() : handler(Installed()) {
    if (handler) {
        handler(true);
    }
}

SystemModalScope::~SystemModalScope() {
    if (handler) {
        handler(false);
    }
}
