# Installation (GNU directories) and the Debian package.
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/cmake/Icons.cmake)

# Debian wants man pages and the changelog compressed with gzip -9n (no name or
# time stamp in the header, so the package builds the same every time).
find_program(ORBEL_GZIP gzip REQUIRED)
set(orbel_gzipped)
# The command makes the output's folder itself: Ninja does that for an output,
# the Makefile generators do not.
function(orbel_gzip source output)
  cmake_path(GET output PARENT_PATH folder)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                     COMMAND ${ORBEL_GZIP} -9nc ${source} > ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing ${source}")
  set(orbel_gzipped ${orbel_gzipped} ${output} PARENT_SCOPE)
endfunction()

set(orbel_docdir ${CMAKE_INSTALL_DATADIR}/doc/orbel)
orbel_gzip(${PROJECT_SOURCE_DIR}/data/man/madtool.1 ${CMAKE_BINARY_DIR}/man/madtool.1.gz)
orbel_gzip(${PROJECT_SOURCE_DIR}/data/debian/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)

install(TARGETS madtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/man/madtool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for the completion of a command, by its name.
install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/madtool
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The licence in Debian's machine-readable form, and the package's changelog.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${orbel_docdir})

if(ORBEL_BUILD_UI)
  install(TARGETS orbel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  orbel_gzip(${PROJECT_SOURCE_DIR}/data/man/orbel.1 ${CMAKE_BINARY_DIR}/man/orbel.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/orbel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/data/orbel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # AppStream names the file after the component's id.
  install(FILES ${PROJECT_SOURCE_DIR}/data/orbel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          RENAME org.example.orbel.metainfo.xml)
  install(FILES ${PROJECT_SOURCE_DIR}/data/orbel-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME orbel.xml)

  # The icon: the SVG as it is, and the PNGs rendered from it (data/icons/png,
  # see cmake/Icons.cmake).
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/orbel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size ${ORBEL_ICON_SIZES})
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/png/orbel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME orbel.png)
  endforeach()
endif()
add_custom_target(orbel_compressed_docs ALL DEPENDS ${orbel_gzipped})

# The tool that renders the icon files from the SVG.
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/iconrender ${CMAKE_BINARY_DIR}/tools/iconrender)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orbel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for Skyfold MAD animation files")
# One text (several arguments would make a CMake list, joined by ";"), in
# lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Orbel opens a Skyfold MAD animation file and edits its header, markers, joint
maps, channel indices and animation curves in place, then saves it back in the
same format. madtool dumps, checks, compares, lints, renames in and resaves MAD
files from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # orbel_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orbel developers <orbel-developers@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dependencies computed from the binaries
include(CPack)
