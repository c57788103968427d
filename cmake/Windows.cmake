# The Windows build: cross-compiled with mingw-w64 (cmake/mingw-w64-x86_64.cmake) against the Qt
# and GoogleTest that scripts/build-qt-mingw.sh builds into its cache, its tests run under Wine
# through cmake/wine-run.sh.in.

if(CMAKE_CROSSCOMPILING)
    # Nothing of the host's may be found for the target: the host's pkg-config would answer with
    # the host's libraries.
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/${MINGW_TRIPLET}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")

    # The cached Qt, unless one was given (-DQC_WINDOWS_QT=<prefix>).
    if(NOT QC_WINDOWS_QT)
        execute_process(
            COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-qt-mingw.sh --print-prefix
            OUTPUT_VARIABLE qt_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE qt_result)
        if(NOT qt_result EQUAL 0)
            message(FATAL_ERROR "No Qt for mingw-w64 yet: run scripts/build-qt-mingw.sh (make windows "
                                "does) or give -DQC_WINDOWS_QT=<prefix>")
        endif()
        set(QC_WINDOWS_QT ${qt_prefix} CACHE PATH "The cross-built Qt (and GoogleTest) prefix")
    endif()
    list(PREPEND CMAKE_PREFIX_PATH ${QC_WINDOWS_QT})
    list(APPEND CMAKE_FIND_ROOT_PATH ${QC_WINDOWS_QT})

    # The tests run under Wine; their lists too, so that happens when CTest runs them (inside the
    # sandbox that make windows-test sets up), not at build time.
    execute_process(
        COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
        OUTPUT_VARIABLE libstdcxx_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(QC_GCC_DLL_DIR ${libstdcxx_dll} DIRECTORY)
    set(QC_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
    set(QC_WINE_PATH_DIRS ${QC_WINDOWS_QT}/bin ${QC_GCC_DLL_DIR} /usr/${MINGW_TRIPLET}/lib)
    # Wine sees the host's file system as drive Z:.
    set(QC_WINE_PATH_WIN "")
    foreach(dir IN LISTS QC_WINE_PATH_DIRS)
        string(REPLACE "/" "\\" dir_win "Z:${dir}")
        string(APPEND QC_WINE_PATH_WIN "${dir_win};")
    endforeach()
    # Qt's offscreen platform reads the fonts of one folder: the ones the forms are laid out for,
    # as Windows has them (Wine's own Tahoma and MS Sans Serif), and Liberation for the rest.
    set(font_dir ${CMAKE_BINARY_DIR}/test-fonts)
    file(GLOB fonts /usr/share/wine/fonts/tahoma*.ttf /usr/share/wine/fonts/ms_sans_serif.ttf
        /usr/share/fonts/truetype/liberation2/*.ttf)
    file(COPY ${fonts} DESTINATION ${font_dir})
    string(REPLACE "/" "\\" QC_WINE_FONT_DIR_WIN "Z:${font_dir}")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                         WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
    # The tests' environment also comes from the test preset: CMake 3.25's discovered tests
    # keep only the first entry of a list-valued property. Wine's recycle bin (the Linux user's
    # trash) gives up where the XDG data folder does not exist.
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-home/data)
endif()

# Unicode W functions throughout; the headers' min/max macros stay out of the standard library's
# way.
add_compile_definitions(UNICODE _UNICODE NOMINMAX)

# qc_add_windows_manifest(<target>)
# Embeds the application manifest in the executable <target>: the UTF-8 code page for the
# A functions and the C runtime (a safety net; the program calls the W functions) and the
# Windows versions it is made for.
function(qc_add_windows_manifest target)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows-manifest.rc)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/cmake/windows-manifest.rc APPEND PROPERTY
        OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/quarnel-clean.manifest)
endfunction()

# The same bytes from every build of a commit: no link time in the COFF header, and no build or
# source folder in the objects.
add_link_options(LINKER:--no-insert-timestamp)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
                    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
