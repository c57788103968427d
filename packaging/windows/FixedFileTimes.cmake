# Run by CPack before it makes each package (CPACK_PRE_BUILD_SCRIPTS), on the staged files in
# CPACK_TEMPORARY_INSTALL_DIRECTORY: every file and folder gets the time of SOURCE_DATE_EPOCH
# (the last commit's, which the Makefile sets), so that the zip's entries and the installer's
# File records carry the same times from every build. Without SOURCE_DATE_EPOCH the time is
# 1980-01-02, the earliest a zip holds in every time zone.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
    set(epoch 315619200)
endif()
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
    message(FATAL_ERROR "FixedFileTimes: no staged folder '${CPACK_TEMPORARY_INSTALL_DIRECTORY}'")
endif()
execute_process(
    COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d @${epoch} {} +
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "FixedFileTimes: the times of the staged files could not be set")
endif()

# The installer's files in a fixed order: CPack's own lists (one File /r for the whole tree, and
# the uninstaller's Delete lines) follow the order in which the file system lists the folder,
# which differs from one file system to the next.
if(CPACK_GENERATOR STREQUAL "NSIS")
    file(GLOB_RECURSE staged LIST_DIRECTORIES true RELATIVE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
        "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
    list(SORT staged)
    set(install "")
    set(delete_files "")
    set(delete_dirs "")
    set(current_dir "")
    foreach(path IN LISTS staged)
        string(REPLACE "/" "\\" win "${path}")
        if(IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${path}")
            # Deepest first, so that each folder is empty when it goes.
            string(PREPEND delete_dirs "  RMDir \"$INSTDIR\\${win}\"\n")
            continue()
        endif()
        get_filename_component(dir "${win}" DIRECTORY)
        if(NOT dir STREQUAL current_dir)
            if(dir STREQUAL "")
                string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
            else()
                string(APPEND install "  SetOutPath \"$INSTDIR\\${dir}\"\n")
            endif()
            set(current_dir "${dir}")
        endif()
        string(APPEND install "  File \"\${INST_DIR}\\${win}\"\n")
        string(APPEND delete_files "  Delete \"$INSTDIR\\${win}\"\n")
    endforeach()
    string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    set(CPACK_NSIS_FULL_INSTALL "${install}")
    set(CPACK_NSIS_DELETE_FILES "${delete_files}")
    set(CPACK_NSIS_DELETE_DIRECTORIES "${delete_dirs}")
endif()
