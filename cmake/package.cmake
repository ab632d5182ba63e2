# cpack -G DEB: tessary_VERSION_ARCH.deb of what `cmake --install` puts in
# place, depending on the Debian packages of the libraries the programs link.
set(TESSARY_MAINTAINER "Tessary maintainers <maintainers@tessary.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VENDOR "Tessary")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a picture into a relief toolpath for a three-axis mill")
# Debian wants the long description in lines of under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Tessary lays a regular grid over a rectangular part, gives every grid"
       "point the colour of one picture pixel and turns that colour into a"
       "height. The heights can be reshaped and corrected for a ball-nosed"
       "cutter, and the toolpath is written as G-code together with its line"
       "file."
       ""
       "The package holds the desktop program tessary and its command-line"
       "front end tessary-batch.")
set(CPACK_PACKAGE_CONTACT "${TESSARY_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSARY_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt plugins, which no library links: the window's display (xcb, wayland)
# and the picture formats past JPEG, BMP, PNG and GIF.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
