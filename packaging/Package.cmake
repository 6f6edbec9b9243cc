# The Debian package of the lending desk: `cpack -G DEB` in the build folder
# makes folio_<version>_<arch>.deb from the install tree (packaging/).
# Included by the top-level CMakeLists.txt.
set(FOLIO_MAINTAINER "Folio developers <folio@biblioteca.invalid>")

set(CPACK_PACKAGE_NAME folio)
set(CPACK_PACKAGE_VENDOR "Folio")
set(CPACK_PACKAGE_CONTACT "${FOLIO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lending desk of a small library")
set(CPACK_PACKAGE_DESCRIPTION "Folio keeps the publishers, books with their copies, borrowers and
loans of a small library. It is made of the desk ClientFolio (Sistema de
Bibliotecas in the desktop's menu), the application server ServerFolio,
and a socket server that systemd starts when a desk first connects to
127.0.0.1 port 211. The database BIBLIOTECA lives in Firebird 3; the site
commands folio-create-database, folio-backup and folio-restore create it,
back it up online and restore it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The install rules see the real prefix (/usr) and put the tree under DESTDIR.
set(CPACK_SET_DESTDIR ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (libfbclient2, Qt 6) come from
# dpkg-shlibdeps; the rest is what the scripts and the units use: Firebird's
# server (its user and group, the data folder, databases.conf) and tools,
# adduser for the maintainer scripts (deb-systemd-helper is essential),
# procps for the scripts' look at Firebird's processes (pgrep).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "firebird3.0-server, firebird3.0-utils, adduser, procps, libzint2.11, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
  ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
