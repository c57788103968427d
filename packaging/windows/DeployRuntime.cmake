# Puts beside an installed Windows program the DLLs it needs and strips them all; run at install
# time (cmake -P, or included from an install(CODE) rule) with:
#   QC_DEPLOY_DIR   the folder that holds the installed program
#   QC_PROGRAM      the program's file name in it
#   QC_PLUGINS      Qt plugins as <subfolder>=<file> (platforms=/.../qwindows.dll)
#   QC_DLL_DIRS     folders searched for a DLL, in order (the cross Qt's bin folder, ...)
#   QC_CXX          the cross compiler, asked for the DLLs of its runtime (-print-file-name)
#   QC_OBJDUMP      the cross objdump, which lists a module's imports
#   QC_STRIP        the cross strip
#   QC_VERSION      the program's version, for the notice file
# Beside them go the licence texts of every third-party file shipped (licenses\) and the notice
# file THIRD-PARTY-NOTICES.txt, which names each shipped DLL with its licence, the source package
# and version it was built from and where its source is; Notices.cmake writes both.
# The DLLs are the closure of the imports of the program and the plugins: every imported DLL
# that the Qt or compiler runtime folders hold is copied and its own imports followed; one found
# nowhere there is the system's (KERNEL32.dll, USER32.dll, ...) and is listed, not shipped.
# windeployqt is not built for a cross build, and a list kept by hand goes stale. CMake's own
# file(GET_RUNTIME_DEPENDENCIES) (platform windows+pe, tool objdump) does not give the same set on
# this Linux host: it lowercases every import before it looks for it in DIRECTORIES, so on a
# case-sensitive file system Qt6Core.dll, Qt6Gui.dll and Qt6Widgets.dll stay unresolved, next to
# the system's DLLs, and only the compiler's runtime is found (CMake 3.25.1, tried on the
# program). The closure below keeps each DLL's own name and asks the compiler for its runtime.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
foreach(var QC_DEPLOY_DIR QC_PROGRAM QC_CXX QC_OBJDUMP QC_STRIP QC_VERSION)
    if(NOT ${var})
        message(FATAL_ERROR "DeployRuntime: ${var} is not set")
    endif()
endforeach()

set(modules ${QC_DEPLOY_DIR}/${QC_PROGRAM})
# The plugins' paths in the deployed folder (platforms/qwindows.dll), which come from the Qt build.
set(shipped_plugins)
foreach(plugin IN LISTS QC_PLUGINS)
    if(NOT plugin MATCHES "^([^=]+)=(.+)$")
        message(FATAL_ERROR "DeployRuntime: plugin '${plugin}' is not <subfolder>=<file>")
    endif()
    set(subfolder ${CMAKE_MATCH_1})
    set(file ${CMAKE_MATCH_2})
    get_filename_component(name ${file} NAME)
    file(REAL_PATH ${file} real)
    file(INSTALL ${real} DESTINATION ${QC_DEPLOY_DIR}/${subfolder} RENAME ${name})
    list(APPEND modules ${QC_DEPLOY_DIR}/${subfolder}/${name})
    list(APPEND shipped_plugins ${subfolder}/${name})
endforeach()

# Where a DLL comes from: a search folder, the compiler's runtime, or nowhere (the system's).
function(find_dll name result)
    foreach(dir IN LISTS QC_DLL_DIRS)
        if(EXISTS ${dir}/${name})
            set(${result} ${dir}/${name} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    execute_process(COMMAND ${QC_CXX} -print-file-name=${name}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND IS_ABSOLUTE "${path}" AND EXISTS "${path}")
        set(${result} ${path} PARENT_SCOPE)
    else()
        set(${result} "" PARENT_SCOPE)
    endif()
endfunction()

set(shipped)
# Where each shipped DLL was found, in the order of `shipped`.
set(shipped_from)
set(system)
set(seen)
set(queue ${modules})
while(queue)
    list(POP_FRONT queue module)
    execute_process(COMMAND ${QC_OBJDUMP} -p ${module}
        OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "DeployRuntime: ${QC_OBJDUMP} -p ${module} failed")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(STRIP "${name}" name)
        # Windows names are case-blind.
        string(TOLOWER "${name}" key)
        if(key IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${key})
        find_dll(${name} path)
        if(path)
            # The file itself where the runtime's folder holds a link to it.
            file(REAL_PATH ${path} real)
            file(INSTALL ${real} DESTINATION ${QC_DEPLOY_DIR} RENAME ${name})
            list(APPEND shipped ${name})
            list(APPEND shipped_from ${real})
            list(APPEND queue ${QC_DEPLOY_DIR}/${name})
        else()
            list(APPEND system ${name})
        endif()
    endforeach()
endwhile()

list(SORT system CASE INSENSITIVE)
set(shipped_text ${shipped})
list(SORT shipped_text CASE INSENSITIVE)
list(JOIN shipped_text " " shipped_text)
list(JOIN system " " system_text)
message(STATUS "DLLs shipped: ${shipped_text}")
message(STATUS "System DLLs imported: ${system_text}")

include(${CMAKE_CURRENT_LIST_DIR}/Notices.cmake)

# Symbols and debugging sections out: the runtime as built carries both. The strip writes a new
# COFF header, with the time of SOURCE_DATE_EPOCH where it is set and of the clock where not: 0,
# as the program's link writes it (--no-insert-timestamp), so that the same input gives the same
# bytes whenever it is deployed.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} 0)
set(stripped ${modules})
foreach(name IN LISTS shipped)
    list(APPEND stripped ${QC_DEPLOY_DIR}/${name})
endforeach()
foreach(file IN LISTS stripped)
    execute_process(COMMAND ${QC_STRIP} --strip-unneeded ${file} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "DeployRuntime: ${QC_STRIP} ${file} failed")
    endif()
endforeach()
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
cmake_policy(POP)
