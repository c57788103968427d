# qc_add_version_note(<target> <major> <minor> <release> <build>)
# Compiles the fixed file version (four parts, 0 to 65535 each) into <target>, which must be an
# executable or a shared library: on Linux an ELF note, whose object is added to the target's own
# sources so that the linker keeps it; on Windows a VERSIONINFO resource. GetFileVersionText()
# reads it back.
function(qc_add_version_note target major minor release build)
    foreach(part IN ITEMS ${major} ${minor} ${release} ${build})
        if(NOT part MATCHES "^[0-9]+$" OR part GREATER 65535)
            message(FATAL_ERROR "qc_add_version_note(${target}): '${part}' is not a 16-bit part")
        endif()
    endforeach()
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    set(QC_NOTE_TARGET ${target})
    # Written as decimal numbers without leading zeros, which C++ would read as octal.
    math(EXPR QC_NOTE_MAJOR "${major}")
    math(EXPR QC_NOTE_MINOR "${minor}")
    math(EXPR QC_NOTE_RELEASE "${release}")
    math(EXPR QC_NOTE_BUILD "${build}")
    if(WIN32)
        set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_info.rc)
        configure_file(${dir}/VersionInfo.rc.in ${out} @ONLY)
        target_sources(${target} PRIVATE ${out})
    else()
        set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.cpp)
        configure_file(${dir}/VersionNote.cpp.in ${out} @ONLY)
        target_sources(${target} PRIVATE ${out})
        target_include_directories(${target} PRIVATE ${dir})
    endif()
    # Lets tests find out which targets carry a note, and which.
    set_property(TARGET ${target}
        PROPERTY QC_VERSION_NOTE "${QC_NOTE_MAJOR}.${QC_NOTE_MINOR}.${QC_NOTE_RELEASE}.${QC_NOTE_BUILD}")
endfunction()
