# Installs the build tree into a fresh prefix and checks what lands there.
# -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -DWITH_PROGRAM=<0|1>
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(icon_sizes 16 24 32 48 64 128 256)
set(expected
    share/applications/org.example.quarnel.clean.desktop
    share/icons/hicolor/scalable/apps/quarnel-clean.svg)
foreach(side IN LISTS icon_sizes)
    list(APPEND expected share/icons/hicolor/${side}x${side}/apps/quarnel-clean.png)
endforeach()
if(WITH_PROGRAM)
    list(APPEND expected bin/quarnel-clean)
endif()
foreach(f IN LISTS expected)
    if(NOT EXISTS ${PREFIX}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()

# Each theme icon is a PNG of the size its folder names (width and height from the IHDR chunk).
foreach(side IN LISTS icon_sizes)
    set(png ${PREFIX}/share/icons/hicolor/${side}x${side}/apps/quarnel-clean.png)
    file(READ ${png} header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 24 8 chunk)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT chunk STREQUAL "49484452"
            OR NOT width EQUAL side OR NOT height EQUAL side)
        message(FATAL_ERROR "${png}: not a ${side}x${side} PNG (${width}x${height})")
    endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND}
    -DENTRY=${PREFIX}/share/applications/org.example.quarnel.clean.desktop
    -P ${CMAKE_CURRENT_LIST_DIR}/ValidateDesktopEntry.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed desktop entry:\n${out}")
endif()
file(REMOVE_RECURSE ${PREFIX})
