# The Debian package that `make package` builds with CPack: zarn_<version>_<arch>.deb, the programs
# stripped, their dependencies read off the libraries they link (dpkg-shlibdeps), the language
# file in /usr/share/zarn, the manual pages, the README, the guides, the copyright file and the
# changelog in /usr/share/doc/zarn, and the units of the telnet service.

# The banner's "1.00 beta/43" as Debian orders versions: a beta sorts before its release.
set(ZARN_VERSION "1.00~beta43")
set(ZARN_MAINTAINER "Zarn developers <zarn@example.org>")

# Manual pages and the changelog are installed compressed, as Debian wants them: gzip -9n, so that
# the same sources give the same bytes.
find_program(GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
set(ZARN_COMPRESSED "")
foreach(source doc/zarn.1 doc/zarn-lab.1 ${PROJECT_BINARY_DIR}/changelog)
  get_filename_component(name ${source} NAME)
  get_filename_component(path ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
    COMMAND ${GZIP} -9nc ${path} > ${PROJECT_BINARY_DIR}/${name}.gz
    DEPENDS ${path} VERBATIM)
  list(APPEND ZARN_COMPRESSED ${PROJECT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(zarn_compressed_docs ALL DEPENDS ${ZARN_COMPRESSED})

include(GNUInstallDirs)
install(TARGETS zarn zarn-lab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/zarn.1.gz ${PROJECT_BINARY_DIR}/zarn-lab.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES Zarn.Lng DESTINATION ${CMAKE_INSTALL_DATADIR}/zarn)
install(FILES README.md doc/door-guide.md doc/language-files.md doc/example.lng
  packaging/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/systemd/zarn.socket packaging/systemd/zarn@.service
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarn)
set(CPACK_PACKAGE_VERSION ${ZARN_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZARN_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that chats with a caller in the sysop's place")
set(CPACK_PACKAGE_DESCRIPTION "A bulletin board starts Zarn when a caller asks to chat with the sysop.
Zarn answers in the sysop's place from a language file of keywords and
replies, echoes the caller's own words back, and types every reply at a
human pace, with typing errors that are mostly noticed and erased.

It takes the caller's link from a drop file (DOOR32.SYS, DOOR.SYS,
DORINFOn.DEF), a socket the board hands over, or standard input and
output; the sysop watches on the local screen or attaches to a node's
console from anywhere with zarn-lab, which also checks language files.
Units for systemd let it serve telnet callers without a board.")
include(CPack)
