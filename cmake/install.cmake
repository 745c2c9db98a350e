# What `make install` puts where (GNU layout under CMAKE_INSTALL_PREFIX): the programs in bin, a man
# page for each in share/man/man1, the README and the examples in share/doc/kivot. `make deb`
# packs the same files with CPack; `make uninstall` removes what the last install wrote.
include(GNUInstallDirs)

# Every rule below is in this component, so that the install test can install into a directory of
# its own and keep its list of files apart from install_manifest.txt, which `make uninstall` reads.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME kivot)

set(KIVOT_PROGRAMS kivot kivotcfg nodewash)
# kivotnode's folder may not be there in every checkout.
if(TARGET kivotnode)
  list(APPEND KIVOT_PROGRAMS kivotnode)
endif()
if(TARGET kivotspy)
  list(APPEND KIVOT_PROGRAMS kivotspy)
endif()
install(TARGETS ${KIVOT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man pages carry the version and the installed paths; installed gzip-compressed, as Debian
# wants them (man reads both).
find_program(KIVOT_GZIP gzip)
set(KIVOT_MAN_PAGES)
foreach(program ${KIVOT_PROGRAMS})
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${program}.1.in ${page} @ONLY)
  if(KIVOT_GZIP)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${KIVOT_GZIP} -9 -n -c ${page} > ${page}.gz
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/man/${program}.1.in
      COMMENT "Compressing ${program}(1)")
    list(APPEND KIVOT_MAN_PAGES ${page}.gz)
  else()
    list(APPEND KIVOT_MAN_PAGES ${page})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${KIVOT_MAN_PAGES})
install(FILES ${KIVOT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The examples name the programs where this build installs them: in the source tree they say
# /usr/local/bin, where a plain `make install` puts them; a package (/usr) or another PREFIX gets
# its own directory written in. A changed example is written again at the next build.
set(KIVOT_EXAMPLE_SCRIPTS)
set(KIVOT_EXAMPLE_FILES)
file(GLOB KIVOT_EXAMPLE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*)
foreach(source ${KIVOT_EXAMPLE_SOURCES})
  get_filename_component(name ${source} NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "/usr/local/bin/" "${CMAKE_INSTALL_FULL_BINDIR}/" text "${text}")
  file(WRITE ${PROJECT_BINARY_DIR}/examples/${name} "${text}")
  if(name MATCHES "\\.sh$")
    list(APPEND KIVOT_EXAMPLE_SCRIPTS ${PROJECT_BINARY_DIR}/examples/${name})
  else()
    list(APPEND KIVOT_EXAMPLE_FILES ${PROJECT_BINARY_DIR}/examples/${name})
  endif()
endforeach()
install(PROGRAMS ${KIVOT_EXAMPLE_SCRIPTS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${KIVOT_EXAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -DDOCDIR=${CMAKE_INSTALL_DOCDIR} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing what make install wrote (under the DESTDIR of the environment)")

# The Debian package: `make deb` configures with KIVOT_DEB (prefix /usr, Release, the files
# Debian's policy asks for beside the docs) and runs CPack.
option(KIVOT_DEB "Build for the Debian package: copyright and changelog in the docs" OFF)
# Whoever builds the package maintains it, as Debian's tools have it: DEBFULLNAME and DEBEMAIL
# (make deb falls back on git's user.name and user.email).
set(KIVOT_DEB_MAINTAINER "Kivot maintainers <kivot@localhost>"
    CACHE STRING "The Maintainer field of the Debian package: Name <address>")
if(KIVOT_DEB)
  # Made from CHANGELOG.md at build time, so that the two never disagree.
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${PROJECT_SOURCE_DIR}/tools/debian-changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
            ${KIVOT_DEB_MAINTAINER} ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/tools/debian-changelog
    VERBATIM)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${KIVOT_GZIP} -9 -n -c ${changelog} > ${changelog}.gz
    DEPENDS ${changelog})
  add_custom_target(deb_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The first packaging of this version (kivot_1.1.0-1_amd64.deb): a package of an upstream release,
# with its changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "who's-online door for multi-node RemoteAccess-family BBSes")
# CPack puts the summary on the Description line and this below it, each line indented; an empty
# line becomes the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kivot is a door that a bulletin-board system starts for one caller on one
node. It lists who is on the other nodes (name, speed, location, activity),
refreshes every five seconds, and sends and shows short online messages
between nodes. It reads the common drop files (DOOR.SYS, DOOR32.SYS,
DORINFO and more), talks ASCII, ANSI or AVATAR on a serial line, a socket or
a telnet connection, and mirrors the call on the SysOp's terminal.

The package also holds kivotcfg, the full-screen editor of the door's
KIVOT.CFG with a text export and import, nodewash, which empties node
records of RemoteAccess's USERON.BBS, kivotnode, which writes and lists
node records for BBSes that keep their own, and kivotspy, which lists the
doors running and makes the SysOp's terminal one node's local screen.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KIVOT_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Regular expressions that CPack writes into a file of its own and reads again: the backslash
# doubled once more, so that the file holds "\\." and no invalid escape.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build")
include(CPack)
