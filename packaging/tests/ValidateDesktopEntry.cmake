# cmake -DENTRY=<file.desktop> -P ValidateDesktopEntry.cmake
# desktop-file-validate with nothing to say about ENTRY, and ENTRY says SingleMainWindow=true.
# Debian 12's validator (0.26) predates SingleMainWindow, which version 1.5 of the desktop entry
# format added, and reports it as an unknown key: that one line, and no other, is let through.
execute_process(COMMAND desktop-file-validate ${ENTRY}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(unknown_key "${ENTRY}: error: file contains key \"SingleMainWindow\" in group \"Desktop Entry\", but keys extending the format should start with \"X-\"\n")
string(REPLACE "${unknown_key}" "" rest "${out}")
if(NOT rest STREQUAL "" OR (NOT rc EQUAL 0 AND out STREQUAL rest))
    message(FATAL_ERROR "desktop-file-validate ${ENTRY} (status ${rc}):\n${out}")
endif()
file(STRINGS ${ENTRY} single REGEX "^SingleMainWindow=true$")
if(NOT single)
    message(FATAL_ERROR "${ENTRY} does not say SingleMainWindow=true")
endif()
