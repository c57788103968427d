#include "ProcessEnd.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QC_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QC_LEAK_CHECK 1
#endif
#endif
#ifdef QC_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

void EndBeforeWaylandTeardown(int status) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    // The Wayland client's teardown can wait forever: its first event thread may quit with a
    // read that the main thread had just prepared for it, and the second one, reading the
    // connection, then waits for that read to end. The process hangs in the application object's
    // destructor (seen there under gdb in about 1 of 40 ends at SIGTERM on a loaded machine),
    // after everything it had to do is done. So it ends before that teardown.
#ifdef QC_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}
