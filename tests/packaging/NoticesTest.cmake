# The notices step of the Windows packages (packaging/windows/Notices.cmake) run alone, as
# DeployRuntime.cmake includes it, on DLLs that stand in for what a deployment found: a DLL with
# no known licence must stop it, with no notice written; the runtime DLLs it knows go through.
# Run with: cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P NoticesTest.cmake
set(notices ${SOURCE_DIR}/packaging/windows/Notices.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/qt ${WORK_DIR}/elsewhere)
# An unknown DLL lies outside Qt's folders, as one from another package would.
file(WRITE ${WORK_DIR}/elsewhere/libunknown-1.dll "")
set(winpthread /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
if(NOT EXISTS ${winpthread})
    # Installed with the Windows build's packages only; CTest shows the test skipped.
    message(STATUS "notices test skipped: no ${winpthread} (the Windows build's packages)")
    return()
endif()

# Runs the step on `names` (copied from `froms`); the exit code, the error output and whether a
# notice was written come back in run_rc, run_err and run_notice.
function(run_notices deploy names froms)
    file(REMOVE_RECURSE ${deploy})
    file(MAKE_DIRECTORY ${deploy})
    execute_process(COMMAND ${CMAKE_COMMAND} -DQC_DEPLOY_DIR=${deploy} -DQC_VERSION=0.0.0
        "-Dshipped=${names}" "-Dshipped_from=${froms}" -Dshipped_plugins=
        -DQC_DLL_DIRS=${WORK_DIR}/qt -P ${notices}
        RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
    set(run_rc ${rc} PARENT_SCOPE)
    set(run_err "${err}" PARENT_SCOPE)
    set(run_notice NO PARENT_SCOPE)
    if(EXISTS ${deploy}/THIRD-PARTY-NOTICES.txt)
        set(run_notice YES PARENT_SCOPE)
    endif()
endfunction()

# What the runtime's own DLL gives: the step works here at all.
run_notices(${WORK_DIR}/known "libwinpthread-1.dll" "${winpthread}")
if(NOT run_rc EQUAL 0 OR NOT run_notice)
    message(FATAL_ERROR "a known DLL did not go through (exit ${run_rc}): ${run_err}")
endif()
file(READ ${WORK_DIR}/known/THIRD-PARTY-NOTICES.txt text)
if(NOT text MATCHES "libwinpthread-1.dll, of the compiler's runtime")
    message(FATAL_ERROR "the notice does not name libwinpthread-1.dll:\n${text}")
endif()

# An unknown DLL beside it stops the step.
run_notices(${WORK_DIR}/unknown "libwinpthread-1.dll;libunknown-1.dll"
    "${winpthread};${WORK_DIR}/elsewhere/libunknown-1.dll")
if(run_rc EQUAL 0)
    message(FATAL_ERROR "a DLL without a licence went through (exit 0): ${run_err}")
endif()
if(NOT run_err MATCHES "libunknown-1.dll .*would ship with no known licence")
    message(FATAL_ERROR "the step failed for another reason than the DLL's licence: ${run_err}")
endif()
if(run_notice)
    message(FATAL_ERROR "a notice was written although the deployment stopped")
endif()
message(STATUS "notices: a known DLL goes through, an unknown one stops the deployment")
