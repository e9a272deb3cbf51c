# The Debian package of the whole kit: in the build folder, cpack -G DEB
# makes kalovet_<version>_<arch>.deb, which a machine installs with
# apt install ./kalovet_<version>_<arch>.deb.
#
# It installs under /usr: the programs in /usr/bin, the libraries in
# /usr/<libdir> (lib, or lib/<multiarch> when configured for the prefix /usr),
# found there by the loader and by the programs' RUNPATH $ORIGIN/../<libdir>
# (the access library finds libkalovet.so and its Qt helper beside itself,
# RUNPATH $ORIGIN); headers, pkg-config files, the CMake package
# (/usr/<libdir>/cmake/Kalovet), desktop entries and icons under /usr; the
# Python package kalovet in /usr/lib/python3/dist-packages, where Debian's
# python3 finds it.
set(CPACK_PACKAGE_NAME kalovet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kalovet)
set(CPACK_PACKAGE_CONTACT "Kalovet <kalovet@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "teaching kit for a PCI data-acquisition card and its on-screen simulator")
set(CPACK_PACKAGE_DESCRIPTION "\
The signal simulator kalovet (a panel standing for the card, a TCP text \
protocol on port 1024 and an automation object on the session bus), the card \
library lib7240.so with its virtual card, the simulator's client library \
libkalovet.so, the tank controller deposito and the test panel testkalovet, \
and the card access layer libkalovet_acceso.so for students' own control \
programs, with the C headers, pkg-config files, a CMake package and the \
Python package kalovet to build programs against them.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# Programs and libraries without their debugging information.
set(CPACK_STRIP_FILES ON)
# The libraries that the programs link are computed by dpkg-shlibdeps; the
# session bus (the automation object) is needed at run time but not linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus, default-dbus-session-bus | dbus-session-bus")
# The Python package kalovet, in /usr/lib/python3/dist-packages, needs python3.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3")
# lib7240.so.1 and libplataforma7240.so.1 get a shlibs entry and the loader's
# cache is refreshed on install.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
