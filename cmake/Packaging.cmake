# The Debian package: cd build && cpack -G DEB gives korvex2_<version>_<arch>.deb.
# Library dependencies come from dpkg-shlibdeps; what the programs load by name at
# run time (Qt's platform plugins) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex2)
set(CPACK_PACKAGE_VENDOR "The Korvex² developers")
set(CPACK_PACKAGE_CONTACT "The Korvex² developers <packages@korvex2.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multi-core processor benchmark with the digits of pi")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvex² computes the decimal digits of pi (128K to 256M digits) with all\n"
    "processor cores, times the run, proves the digits by their checksum and\n"
    "scores the machine in thousand digits per second. It comes as a desktop\n"
    "window (korvex2), a terminal command with batches, JSON records and a\n"
    "stability test (korvex2-cli), and a bench of the engine (korvex-bench).")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET korvex2)
  # The window's texts are measured for the Tahoma faces of fonts-wine (with any
  # other face they are cut), and its links open through xdg-open.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wine, xdg-utils")
endif()
# Machine facts as root.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dmidecode")

include(CPack)
