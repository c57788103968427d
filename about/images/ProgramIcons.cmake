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
# and for a Windows build the installer's pictures, the program's picture on white in the sizes
# the wizard draws them (24-bit BMP, as it reads them):
#   QC_INSTALLER_HEADER_BMP  150 x 57, the top of the inner pages
#   QC_INSTALLER_SIDE_BMP    164 x 314, the left of the Welcome and Finish pages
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
set(icon_files ${QC_ICON_PNGS})
if(WIN32 OR BUILD_TESTING)
    find_program(QC_IMAGEMAGICK_CONVERT convert REQUIRED)
    add_custom_command(OUTPUT ${QC_ICON_ICO}
        COMMAND ${QC_IMAGEMAGICK_CONVERT} ${QC_ICON_PNGS} -define png:exclude-chunks=date,time
            ${QC_ICON_ICO}
        DEPENDS ${QC_ICON_PNGS}
        COMMENT "Packing the program icon into quarnel-clean.ico"
        VERBATIM)
    list(APPEND icon_files ${QC_ICON_ICO})
endif()
if(WIN32)
    set(QC_INSTALLER_HEADER_BMP ${QC_ICON_DIR}/installer-header.bmp)
    set(QC_INSTALLER_SIDE_BMP ${QC_ICON_DIR}/installer-side.bmp)
    foreach(picture IN ITEMS "HEADER;150x57;48" "SIDE;164x314;128")
        list(GET picture 0 which)
        list(GET picture 1 canvas)
        list(GET picture 2 side)
        add_custom_command(OUTPUT ${QC_INSTALLER_${which}_BMP}
            COMMAND ${QC_IMAGEMAGICK_CONVERT} -size ${canvas} xc:white
                ${QC_ICON_DIR}/quarnel-clean-${side}.png -gravity center -composite
                -type TrueColor BMP3:${QC_INSTALLER_${which}_BMP}
            DEPENDS ${QC_ICON_DIR}/quarnel-clean-${side}.png
            COMMENT "Drawing the installer's ${canvas} picture"
            VERBATIM)
        list(APPEND icon_files ${QC_INSTALLER_${which}_BMP})
    endforeach()
endif()
add_custom_target(qc_program_icons ALL DEPENDS ${icon_files})
