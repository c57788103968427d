# The licences of what the Windows packages carry besides the program: included by
# DeployRuntime.cmake once it has copied the DLLs, with
#   shipped, shipped_from  the DLLs copied into the top folder and the files they came from
#   shipped_plugins        the Qt plugins copied, as <subfolder>/<file>
# Writes into QC_DEPLOY_DIR the licence texts (licenses/) and THIRD-PARTY-NOTICES.txt, which names
# every shipped DLL with its licence, the Debian source package and version it was built from
# and how to get that source. The texts are copied from the Debian packages on this machine:
# the copyright files of the packages the DLLs come from (Qt's from libqt6core6, built from the
# same qt6-base source as the cross-built Qt), and the full GPL and LGPL texts those files refer
# to (/usr/share/common-licenses). A DLL that no rule below knows stops the deployment: a licence
# cannot be guessed.

# "<source package> <version>" of the installed binary package `package`.
function(qc_source_of package result)
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}" ${package}
        OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0 OR out STREQUAL "")
        message(FATAL_ERROR "Notices: dpkg-query cannot tell the source of ${package}")
    endif()
    set(${result} "${out}" PARENT_SCOPE)
endfunction()

# The Debian binary package that installed `file`.
function(qc_package_of file result)
    execute_process(COMMAND dpkg-query -S ${file}
        OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "^([^:, ]+)(:[a-z0-9]+)?: ")
        message(FATAL_ERROR "Notices: no Debian package holds ${file}")
    endif()
    set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The Debian archive this machine's apt sources name first (deb822 "URIs:" in sources.list.d,
# else a "deb" line of sources.list), without its trailing slash; empty when there is none.
function(qc_debian_archive result)
    set(archive "")
    file(GLOB deb822 /etc/apt/sources.list.d/*.sources)
    foreach(sources IN LISTS deb822)
        file(STRINGS ${sources} uris REGEX "^URIs:")
        if(uris)
            list(GET uris 0 line)
            string(REGEX REPLACE "^URIs:[ \t]*([^ \t]+).*" "\\1" archive "${line}")
            break()
        endif()
    endforeach()
    if(archive STREQUAL "" AND EXISTS /etc/apt/sources.list)
        file(STRINGS /etc/apt/sources.list debs REGEX "^deb[ \t]")
        if(debs)
            list(GET debs 0 line)
            string(REGEX REPLACE "^deb[ \t]+(\\[[^]]*\\][ \t]+)?([^ \t]+).*" "\\2" archive
                "${line}")
        endif()
    endif()
    string(REGEX REPLACE "/+$" "" archive "${archive}")
    set(${result} "${archive}" PARENT_SCOPE)
endfunction()

# How to fetch the Debian source package `source` at `version`: its folder in the archive's pool
# (as Debian lays it out: lib<letter>/ for lib*, else the first letter) while that version is
# there, and apt-get source.
function(qc_source_where source version result)
    qc_debian_archive(archive)
    set(where "`apt-get source ${source}=${version}`")
    if(NOT archive STREQUAL "")
        if(source MATCHES "^lib")
            string(SUBSTRING "${source}" 0 4 pool)
        else()
            string(SUBSTRING "${source}" 0 1 pool)
        endif()
        set(where "${archive}/pool/main/${pool}/${source}/ (this machine's Debian archive, while
          that version is in it) and, on Debian, ${where}")
    else()
        set(where "on Debian, ${where}")
    endif()
    set(${result} "${where}" PARENT_SCOPE)
endfunction()

set(licenses ${QC_DEPLOY_DIR}/licenses)
file(REMOVE_RECURSE ${licenses})
file(MAKE_DIRECTORY ${licenses})
# Copies a text from a package into licenses/ as <name>.
function(qc_license_text from name)
    if(NOT EXISTS ${from})
        message(FATAL_ERROR "Notices: no licence text ${from}")
    endif()
    file(COPY_FILE ${from} ${licenses}/${name} ONLY_IF_DIFFERENT)
endfunction()

# The DLLs by where they come from: the cross-built Qt, or a package of the compiler's runtime.
set(qt_files ${shipped_plugins})
set(runtime_files)
foreach(name from IN ZIP_LISTS shipped shipped_from)
    set(from_qt OFF)
    foreach(dir IN LISTS QC_DLL_DIRS)
        file(REAL_PATH ${dir} real_dir)
        cmake_path(IS_PREFIX real_dir ${from} NORMALIZE from_qt)
        if(from_qt)
            break()
        endif()
    endforeach()
    if(from_qt)
        list(APPEND qt_files ${name})
    else()
        list(APPEND runtime_files ${name}=${from})
    endif()
endforeach()
list(SORT qt_files CASE INSENSITIVE)

# Qt: built by scripts/build-qt-mingw.sh from the source of the host's qt6-base-dev, whose version
# keys the cache.
qc_source_of(qt6-base-dev qt_source)
qc_source_of(libqt6core6 qt_copyright_source)
if(NOT qt_copyright_source STREQUAL qt_source)
    message(FATAL_ERROR "Notices: libqt6core6 (${qt_copyright_source}) is not from the Qt source "
                        "that was built (${qt_source})")
endif()
string(REPLACE " " ";" qt_source_parts "${qt_source}")
list(GET qt_source_parts 1 qt_source_version)
# Qt's own version: the Debian version without its repack suffix and revision.
string(REGEX MATCH "^[0-9.]+" qt_upstream_version "${qt_source_version}")
qc_license_text(/usr/share/common-licenses/LGPL-3 LGPL-3.txt)
qc_license_text(/usr/share/common-licenses/GPL-3 GPL-3.txt)
qc_license_text(/usr/share/doc/libqt6core6/copyright qt6-base-copyright.txt)
qc_source_where(qt6-base ${qt_source_version} qt_source_where)

string(REPLACE "/" "\\" qt_names "${qt_files}")
list(JOIN qt_names "\n  " qt_names)
set(notice "Quarnel clean ${QC_VERSION} for 64-bit Windows: the third-party files it carries

The program, quarnel-clean.exe, is under the licence in LICENSE.txt. The other files beside it
are the works of others, each under its own licence; the full texts lie in the folder licenses.


Qt ${qt_upstream_version}, its Qt Base module:
  ${qt_names}

Licence:  GNU Lesser General Public License version 3 (licenses\\LGPL-3.txt, with the
          GNU General Public License version 3 it builds on, licenses\\GPL-3.txt); the
          copyright holders and licences of every part of the source are listed in
          licenses\\qt6-base-copyright.txt.
Built from: the Debian source package qt6-base ${qt_source_version}, cross-compiled for
          64-bit Windows with mingw-w64 by the Quarnel clean build files
          scripts/build-qt-mingw.sh and cmake/mingw-w64-x86_64.cmake, unmodified.
Source:   quarnel-clean-${QC_VERSION}-win64-qt-source.tar, published beside this package,
          holds that Debian source package and the two build files, with the steps to
          rebuild these DLLs (its README.txt). The Debian source package is also at
          ${qt_source_where}. The program loads these DLLs
          from its own folder: a rebuilt or modified Qt of the same version replaces them there.
")

# The compiler's runtime: each DLL the program may carry, with its licence and the licence texts.
set(runtime_licence_libstdc++-6.dll
    "GNU General Public License version 3 with the GCC Runtime Library Exception
          (licenses\\GPL-3.txt; the exception and the copyright holders are in
          licenses\\gcc-mingw-w64-copyright.txt)")
set(runtime_licence_libgcc_s_seh-1.dll ${runtime_licence_libstdc++-6.dll})
set(runtime_licence_libwinpthread-1.dll
    "the MIT (Expat) licence of mingw-w64's winpthreads library, in
          licenses\\mingw-w64-copyright.txt (Files: mingw-w64-libraries/winpthreads/*)")
set(runtime_copyright_gcc-mingw-w64 gcc-mingw-w64-copyright.txt)
set(runtime_copyright_mingw-w64 mingw-w64-copyright.txt)

foreach(entry IN LISTS runtime_files)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" from "${entry}")
    string(TOLOWER "${name}" key)
    if(NOT DEFINED runtime_licence_${key})
        message(FATAL_ERROR "Notices: ${name} (from ${from}) would ship with no known licence: "
                            "add its licence to packaging/windows/Notices.cmake")
    endif()
    qc_package_of(${from} package)
    qc_source_of(${package} source)
    string(REPLACE " " ";" source_parts "${source}")
    list(GET source_parts 0 source_package)
    list(GET source_parts 1 source_version)
    if(NOT DEFINED runtime_copyright_${source_package})
        message(FATAL_ERROR "Notices: ${name} comes from the unknown source ${source_package}")
    endif()
    qc_license_text(/usr/share/doc/${package}/copyright ${runtime_copyright_${source_package}})
    qc_source_where(${source_package} ${source_version} runtime_source_where)
    execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
        OUTPUT_VARIABLE package_version OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(APPEND notice "

${name}, of the compiler's runtime:

Licence:  ${runtime_licence_${key}}.
Built from: the Debian source package ${source_package} ${source_version} (the file as the
          binary package ${package} ${package_version} installs it).
Source:   ${runtime_source_where}.
")
endforeach()

file(WRITE ${QC_DEPLOY_DIR}/THIRD-PARTY-NOTICES.txt "${notice}")
