# The program's picture rendered from its SVG source at build time, on the build machine (also
# when cross-compiling): PNGs of each size in QC_ICON_SIZES for the icon theme and the Windows
# resources, and for Windows (and the Linux tests that check it) an icon file holding all of them. librsvg renders the SVG as Qt SVG
# does; ImageMagick's own SVG reader outlines unstroked shapes, so it only packs the PNGs into the
# .ico.
#
# Sets, for every folder added after this file is included:
#   QC_ICON_SIZES  the sides in pixels
#   QC_ICON_DIR    the folder of the rendered files: quarnel-clean-<side>.png, quarnel-clean.ico
#   QC_ICON_PNGS   the PNG files, in the order of QC_ICON_SIZES
#   QC_ICON_ICO    the .ico file (made for Windows and for the tests)
# and the target qc_program_icons, which makes them (part of `all`).
set(QC_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/quarnel-clean.svg)
set(QC_ICON_SIZES 16 24 32 48 64 128 256)
set(QC_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(QC_ICON_ICO ${QC_ICON_DIR}/quarnel-clean.ico)

find_program(QC_RSVG_CONVERT rsvg-convert REQUIRED)

set(QC_ICON_PNGS)
foreach(side IN LISTS QC_ICON_SIZES)
    set(png ${QC_ICON_DIR}/quarnel-clean-${side}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QC_ICON_DIR}
        COMMAND ${QC_RSVG_CONVERT} --width=${side} --height=${side} --format=png
            --output=${png} ${QC_ICON_SVG}
        DEPENDS ${QC_ICON_SVG}
        COMMENT "Rendering the program icon at ${side} px"
        VERBATIM)
    list(APPEND QC_ICON_PNGS ${png})
endforeach()
if(WIN32 OR BUILD_TESTING)
    find_program(QC_IMAGEMAGICK_CONVERT convert REQUIRED)
    add_custom_command(OUTPUT ${QC_ICON_ICO}
        COMMAND ${QC_IMAGEMAGICK_CONVERT} ${QC_ICON_PNGS} -define png:exclude-chunks=date,time
            ${QC_ICON_ICO}
        DEPENDS ${QC_ICON_PNGS}
        COMMENT "Packing the program icon into quarnel-clean.ico"
        VERBATIM)
    add_custom_target(qc_program_icons ALL DEPENDS ${QC_ICON_PNGS} ${QC_ICON_ICO})
else()
    add_custom_target(qc_program_icons ALL DEPENDS ${QC_ICON_PNGS})
endif()
