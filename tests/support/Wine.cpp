/*
 * Detects Wine by an export of ntdll, looked up once per process and kept; other platforms answer
 * false.
 */
#include "Wine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace testtree {

bool UnderWine() {
#ifdef _WIN32
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
#else
    return false;
#endif
}

} // namespace testtree
