# Installing: the program, its manual page and, in share/doc/ravlo, the copyright, the changelog
# and the scheduling examples. Installing and packaging take what was built and build nothing,
# so they never race a build of the test suite.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS ravlo RUNTIME DESTINATION bin)
# Lintian takes the static PIE for a shared library without its prerequisites; the override
# says it is meant.
if(RAVLO_LINKED_STATIC)
  install(FILES packaging/lintian-overrides DESTINATION share/lintian/overrides RENAME ravlo)
endif()

# The manual page and the changelog are installed compressed, as Debian policy asks; gzip -9n
# leaves out the name and time, so the same text always gives the same bytes. They are packed
# when CMake configures (again whenever either changes), so that any build can be installed
# and concurrent installs only read them.
# The changelog is CHANGELOG.md in Debian's changelog format, which a native package's
# changelog.gz must have.
set(RAVLO_PACKAGE_MAINTAINER "The Ravlo/2 developers <ravlo@example.org>"
    CACHE STRING "Maintainer of the Debian package, and the name its changelog is signed with")
include(${PROJECT_SOURCE_DIR}/packaging/DebianChangelog.cmake)
find_program(RAVLO_GZIP gzip REQUIRED)
set(RAVLO_PACKED_DIR ${PROJECT_BINARY_DIR}/packed)
file(MAKE_DIRECTORY ${RAVLO_PACKED_DIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS man/ravlo.1 CHANGELOG.md)
ravlo_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${RAVLO_PACKED_DIR}/changelog ravlo
                       "${RAVLO_PACKAGE_MAINTAINER}")
foreach(pair "${PROJECT_SOURCE_DIR}/man/ravlo.1:ravlo.1.gz"
             "${RAVLO_PACKED_DIR}/changelog:changelog.gz")
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 packed)
  execute_process(COMMAND ${RAVLO_GZIP} -9nc ${source}
                  OUTPUT_FILE ${RAVLO_PACKED_DIR}/${packed} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not pack ${source}")
  endif()
endforeach()
install(FILES ${RAVLO_PACKED_DIR}/ravlo.1.gz DESTINATION share/man/man1)
install(FILES packaging/copyright ${RAVLO_PACKED_DIR}/changelog.gz DESTINATION share/doc/ravlo)
install(FILES examples/scheduling/ravlo@.service examples/scheduling/ravlo@.timer
              examples/scheduling/ravlo.cron examples/scheduling/ravlo.logrotate
        DESTINATION share/doc/ravlo/examples)
# Where bash-completion loads a command's completion from when it is first completed.
install(FILES completion/ravlo DESTINATION share/bash-completion/completions)

# Debian package (cpack -G DEB): the same files under /usr. A distribution's packager names
# themselves with -DRAVLO_PACKAGE_MAINTAINER="Name <address>".
set(CPACK_PACKAGE_NAME ravlo)
set(CPACK_PACKAGE_VENDOR "The Ravlo/2 developers")
set(CPACK_PACKAGE_CONTACT "${RAVLO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RAVLO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "tells a BBS sysop whether a VNET hub has connected, and dials it if not")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Ravlo/2 answers one question for the sysop of a BBS in a VNET message\n"
  "network: has this network's hub already connected to the BBS? It reads its\n"
  "two-line settings file ravlo.cfg, the BBS's NETWORKS.LST, the network's\n"
  "NET.<id> file and the callers log, and either reports that the hub has\n"
  "connected or runs the network's dialler. Run it from cron or a systemd timer.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps (with file(1)) finds the shared libraries the program links; without them
# the package names the C and C++ runtime libraries itself.
find_program(RAVLO_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(RAVLO_FILE_PROGRAM file)
if(RAVLO_DPKG_SHLIBDEPS AND RAVLO_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  if(RAVLO_LINKED_STATIC)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  endif()
endif()
include(CPack)
