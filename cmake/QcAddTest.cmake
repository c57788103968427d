# The test programs' helper; tests/CMakeLists.txt includes it after setting QC_TEST_ENV, the
# environment every test runs in, and on Linux QC_TEST_LAUNCHER, the script that runs a test
# program (its list of tests too) in that environment alone.

# GoogleTest exits with 0 when a test skips, which CTest counts as passed. A run whose output
# ends with a line of GoogleTest's list of skipped tests counts as skipped instead. CTest lets
# this expression win over the exit code, so it asks that no bracket and no "=" follow that line:
# GoogleTest lists failures ("[  FAILED  ] ...") after skips, and a sanitizer's report begins
# with "==", so a run that also failed stays a failure. (A newline cannot stand in the
# expression, and its brackets pair up, as a CMake list needs.) A whole run is
# skipped when any one of its tests skipped and none failed.
set(QC_GTEST_SKIPPED "\\[  SKIPPED \\] [^][=]*$")

# Every test of every program ends its process after 120 s (TestDeadline.h, given by each test
# main); CTest's own deadline stands behind it for what comes before the tests or outlasts the
# watchdog: a test at 180 s, a program run whole (the sum of its tests) at 300 s, twice that under
# the sanitizers.
set(QC_TEST_TIMEOUT 180)
set(QC_WHOLE_TIMEOUT 300)
if(CMAKE_CXX_FLAGS MATCHES "sanitize")
    set(QC_WHOLE_TIMEOUT 600)
endif()

# qc_add_test(<name> SOURCES <file>... [LIBS <target>...] [QT] [MAIN <file>])
# QT: widget tests; the program links Qt Test and gets a QApplication through the shared Qt test
#     main.
# MAIN: the program's own main() (an application object of the program's own, say) in place of
#     the shared one.
function(qc_add_test name)
    cmake_parse_arguments(ARG "QT" "MAIN" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_MAIN} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE qc_test_support ${ARG_LIBS} GTest::gmock)
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE Qt6::Test)
    endif()
    if(ARG_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest)
    elseif(ARG_QT)
        target_link_libraries(${name} PRIVATE qc_test_qtmain)
    else()
        target_link_libraries(${name} PRIVATE qc_test_main)
    endif()
    if(QC_TEST_LAUNCHER)
        # gtest_discover_tests and add_test start a program through its emulator.
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${QC_TEST_LAUNCHER})
    endif()
    gtest_discover_tests(${name} TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60)
    # The discovered tests get their properties from a file of their own, read after their list:
    # a list given to gtest_discover_tests' PROPERTIES reaches them flattened, so that ENVIRONMENT
    # would keep only its first variable and take the others for property names.
    set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${properties_file} "if(${name}_TESTS)\n"
        "    set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
        "        ENVIRONMENT [==[${QC_TEST_ENV}]==]\n"
        "        SKIP_REGULAR_EXPRESSION [==[${QC_GTEST_SKIPPED}]==]\n"
        "        TIMEOUT ${QC_TEST_TIMEOUT})\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
    # The whole program in one process as well, as it runs by hand: a test that leans on being
    # the first of its process, or that leaves its process unfit for the next, fails here. These
    # runs carry the label "whole": `ctest --preset dev -LE whole` leaves them out.
    add_test(NAME ${name}.whole COMMAND ${name})
    set_tests_properties(${name}.whole PROPERTIES
        ENVIRONMENT "${QC_TEST_ENV}" SKIP_REGULAR_EXPRESSION "${QC_GTEST_SKIPPED}" LABELS whole
        TIMEOUT ${QC_WHOLE_TIMEOUT})
endfunction()
