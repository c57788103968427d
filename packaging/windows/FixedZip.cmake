# Run by CPack once it has made each package (CPACK_POST_BUILD_SCRIPTS): the zip is written
# again by fixed-zip.py, from the same staged folder, so that the same files give the same bytes
# (a fixed order, times, permissions, no owner).
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
    return()
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
    set(epoch 315619200) # as FixedFileTimes.cmake
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        execute_process(
            COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/fixed-zip.py
                    ${CPACK_TEMPORARY_INSTALL_DIRECTORY} ${package} ${epoch}
            RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "FixedZip: ${package} could not be written")
        endif()
    endif()
endforeach()
