# Installation and packages.
#
#   cmake --install build [--prefix DIR]        (DESTDIR is honoured)
#   cd build && cpack -G DEB                    the Debian package
#   cd build-win32 && cpack -G ZIP              brimlo.exe, sorvik.exe, README
#
# On Linux: brimlo and station-host in bin/ (the host and anyone trying a
# session start them), sorvik in sbin/ (only the station operator runs it);
# man pages from man/ in share/man/manN, gzipped as Debian ships them; the
# samples of examples/ in share/doc/PACKAGE/examples.  Every path is below
# the prefix but the station's own: its configuration in /etc/station-host
# and the systemd units in /lib/systemd/system, where a Debian system looks
# for them (they name the programs in /usr/bin); the maintainer scripts make
# the station in /var/lib/brimlo from the templates in share/brimlo/station.
include(GNUInstallDirs)

set(STATION_PACKAGE_NAME brimlo)
set(STATION_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${STATION_PACKAGE_NAME})

if(WIN32)
  # A station copies the two programs into its PG directory: the zip holds
  # them and their README at its top, nothing else to unpack.
  install(TARGETS brimlo sorvik RUNTIME DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  install(TARGETS brimlo station-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS sorvik RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
  # The archive viewer is no command of its own: the module finds it along
  # the PATH the station config gives.
  install(TARGETS fv RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/brimlo)

  # Every page in man/ (NAME.SECTION), whoever added it: a glob re-checked at
  # each build, so that a new page needs no change here.
  file(GLOB station_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-9])
  find_program(STATION_GZIP gzip)
  set(station_man_outputs)
  foreach(page IN LISTS station_man_pages)
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${name})
    if(STATION_GZIP)
      # -n: no name or time in the header, so that two builds give one file.
      set(out ${CMAKE_BINARY_DIR}/man/${name}.gz)
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${STATION_GZIP} -9nc ${page} > ${out}
        DEPENDS ${page} VERBATIM)
      list(APPEND station_man_outputs ${out})
      install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    else()
      install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endif()
  endforeach()
  if(station_man_outputs)
    add_custom_target(man_pages ALL DEPENDS ${station_man_outputs})
  endif()

  # The station the package sets up: the configuration (a conffile), the
  # first files of the PG folder and of the public area, copied by postinst,
  # and the systemd units, installed but not enabled.
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/station/station.ini DESTINATION /etc/station-host)
  install(FILES ${CMAKE_SOURCE_DIR}/examples/SORVIK.INI ${CMAKE_SOURCE_DIR}/packaging/station/README.TXT
          DESTINATION ${CMAKE_INSTALL_DATADIR}/${STATION_PACKAGE_NAME}/station)
  install(FILES ${CMAKE_SOURCE_DIR}/examples/station-host.socket ${CMAKE_SOURCE_DIR}/examples/station-host@.service
          DESTINATION /lib/systemd/system)

  file(GLOB station_examples CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*)
  install(FILES ${station_examples} DESTINATION ${STATION_DOC_DIR}/examples)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION ${STATION_DOC_DIR})

  # What a Debian package carries besides: the copyright file, the
  # changelog in Debian's own form, and the reasoned lintian override.
  set(station_debian_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  if(STATION_GZIP)
    add_custom_command(OUTPUT ${station_debian_changelog}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
      COMMAND ${STATION_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${station_debian_changelog}
      DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
    add_custom_target(debian_changelog ALL DEPENDS ${station_debian_changelog})
    install(FILES ${station_debian_changelog} DESTINATION ${STATION_DOC_DIR})
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${STATION_DOC_DIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${STATION_PACKAGE_NAME})
endif()

set(CPACK_PACKAGE_NAME ${STATION_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file area module and label tools for packet radio stations")
set(CPACK_PACKAGE_DESCRIPTION "Gives the remote users of an amateur-radio packet station the station's
file areas: a file-area module that the host program starts for every
command line, listing directories with one-line descriptions, finding new
files and handing transfers back to the host; sorvik, the operator's console
program that rebuilds the shared description file YAPPLBL.SYS; and
station-host, the front that a packet node, inetd or a systemd socket
starts for each connected user, with YAPP transfers.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
# Directories the package creates get 0755 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Whoever builds the package for others names themselves here:
#   cmake -DSTATION_MAINTAINER="Name <address>" ...
# (see README.md, "Building").  No Homepage field: the project has none.
set(STATION_MAINTAINER "Station software maintainers <station-software@example.org>"
    CACHE STRING "Maintainer field of the Debian package: \"Name <address>\"")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${STATION_MAINTAINER})
# adduser makes the station's user; ax25d (ax25-tools) is the usual way a
# node starts station-host.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ax25-tools")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends computed by dpkg-shlibdeps from what the programs really link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${STATION_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
