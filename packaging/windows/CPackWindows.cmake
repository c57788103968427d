# `make windows-package`: the installer (NSIS, 64-bit) and the portable zip, both named
# quarnel-clean-<version>-win64. Included by the top folder's CMakeLists.txt after the package's
# name, version, vendor and contact.
set(CPACK_GENERATOR NSIS ZIP)
# The files lie at the top of the zip (in its one folder) and of the installation folder.
unset(CPACK_PACKAGING_INSTALL_PREFIX)
# Values reach the NSIS script exactly as written here (backslashes, dollar signs and all).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES OFF) # packaging/windows/DeployRuntime.cmake strips with the cross strip
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Quarnel clean")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Quarnel clean")
set(CPACK_NSIS_PACKAGE_NAME "Quarnel clean")
set(CPACK_NSIS_DISPLAY_NAME "Quarnel clean")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLE ${CMAKE_CURRENT_LIST_DIR}/makensis-amd64.sh)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_MUI_ICON ${QC_ICON_ICO})
set(CPACK_NSIS_MUI_UNIICON ${QC_ICON_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME quarnel-clean.exe)
set(CPACK_NSIS_URL_INFO_ABOUT ${CPACK_PACKAGE_HOMEPAGE_URL})
set(CPACK_NSIS_HELP_LINK ${CPACK_PACKAGE_HOMEPAGE_URL})
set(CPACK_NSIS_CONTACT ${CPACK_PACKAGE_CONTACT})
# The installer's licence page shows the program's own licence; the notices of the files of
# others are installed beside it.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The same bytes from every build: the staged files' times and the installer's order are fixed
# before either package is made (FixedFileTimes.cmake), and the zip is written again in a fixed
# form once CPack has made it (FixedZip.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/FixedFileTimes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/FixedZip.cmake)
# An older version is removed first (silently under /S), so that no file of it stays behind.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

# The Start-menu shortcut. CPACK_PACKAGE_EXECUTABLES would point it into a bin folder; the
# program lies in the top folder, where its DLLs are.
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Quarnel clean.lnk' '$INSTDIR\\quarnel-clean.exe'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\$MUI_TEMP\\Quarnel clean.lnk'")

# Apps & features shows the size from EstimatedSize (in KiB), which CPack does not write.
set(CPACK_NSIS_DEFINES "!include FileFunc.nsh")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [=[
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarnel clean" "EstimatedSize" "$0"
]=])
