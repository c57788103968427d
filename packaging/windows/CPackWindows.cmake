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
# An older version is removed first, so that no file of it stays behind: by the installer's
# first step (QcRemoveOlder below), after a running copy of the program has been closed, since
# Windows keeps a running program's files locked. CPack's own removal comes too early for that
# (before any page, ahead of every hook it offers).
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL OFF)

# The wizard carries the program's name, version (BrandingText in Installer.nsh: CPack's own
# setting adds an option that this makensis refuses for a 64-bit installer) and picture, not the
# installer tool's.
set(CPACK_NSIS_MUI_HEADERIMAGE ${QC_INSTALLER_HEADER_BMP})
set(CPACK_NSIS_MUI_WELCOMEFINISHPAGE_BITMAP ${QC_INSTALLER_SIDE_BMP})
set(CPACK_NSIS_MUI_UNWELCOMEFINISHPAGE_BITMAP ${QC_INSTALLER_SIDE_BMP})
# The Finish page offers "Run Quarnel clean". The installer runs elevated; the program is
# started through the shell instead, so that it runs as the user who installed it and not as
# an administrator (it deletes files).
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN quarnel-clean.exe)

# The Start-menu shortcut. CPACK_PACKAGE_EXECUTABLES would point it into a bin folder; the
# program lies in the top folder, where its DLLs are.
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\Quarnel clean.lnk' '$INSTDIR\\quarnel-clean.exe'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\$MUI_TEMP\\Quarnel clean.lnk'")

# The installer's own version resource (Explorer's Properties, Details): the program's texts.
# Read with the rest of the script: packaging/windows/Installer.nsh.
set(QC_INSTALLER_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/Installer.nsh.in ${PROJECT_BINARY_DIR}/Installer.nsh @ONLY)
set(CPACK_NSIS_DEFINES "!include /CHARSET=UTF8 \"${PROJECT_BINARY_DIR}/Installer.nsh\"")
# The older version's uninstaller may remove the folder: it is made again before the files go in.
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS [=[
  Call QcCloseRunning
  Call QcRemoveOlder
  SetOutPath "$INSTDIR"
  SetDateSave on
]=])
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  Call un.QcCloseRunning
]=])
# Apps & features shows the size from EstimatedSize (in KiB), which CPack does not write; Windows
# reads NoModify and NoRepair as DWORDs, which CPack writes as strings.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [=[
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${QC_UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteRegDWORD SHCTX "${QC_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${QC_UNINSTALL_KEY}" "NoRepair" 1
]=])
