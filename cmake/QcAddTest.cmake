# The test programs' helper; tests/CMakeLists.txt includes it after setting QC_TEST_ENV, the
# environment every test runs in.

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
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    gtest_discover_tests(${name}
        PROPERTIES ENVIRONMENT "${QC_TEST_ENV}"
        DISCOVERY_TIMEOUT 60)
    # The whole program in one process as well, as it runs by hand: a test that leans on being
    # the first of its process, or that leaves its process unfit for the next, fails here.
    add_test(NAME ${name}.whole COMMAND ${name})
    set_tests_properties(${name}.whole PROPERTIES ENVIRONMENT "${QC_TEST_ENV}")
endfunction()
