# Installs the build tree into a fresh prefix and checks what lands there.
# -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -DWITH_PROGRAM=<0|1>
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(expected
    share/applications/org.example.quarnel.clean.desktop
    share/icons/hicolor/64x64/apps/quarnel-clean.png
    share/icons/hicolor/scalable/apps/quarnel-clean.svg)
if(WITH_PROGRAM)
    list(APPEND expected bin/quarnel-clean)
endif()
foreach(f IN LISTS expected)
    if(NOT EXISTS ${PREFIX}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()

execute_process(COMMAND desktop-file-validate
    ${PREFIX}/share/applications/org.example.quarnel.clean.desktop
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "installed desktop entry:\n${out}")
endif()
file(REMOVE_RECURSE ${PREFIX})
