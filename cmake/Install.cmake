# Installation (GNU directories) and the Debian package.
include(GNUInstallDirs)

# Debian wants man pages and the changelog compressed with gzip -9n (no name or
# time stamp in the header, so the package builds the same every time).
find_program(ORBEL_GZIP gzip REQUIRED)
set(orbel_gzipped)
function(orbel_gzip source output)
  add_custom_command(OUTPUT ${output}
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

  # The icon: the SVG as it is, and PNG sizes rendered from it at build time.
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/orbel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  add_executable(orbel_render_icon ${PROJECT_SOURCE_DIR}/tools/iconrender/RenderIcon.cpp)
  target_link_libraries(orbel_render_icon PRIVATE Qt6::Gui Qt6::Svg)
  set(orbel_icon_pngs)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/orbel.png)
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
                       COMMAND orbel_render_icon ${PROJECT_SOURCE_DIR}/data/icons/orbel.svg ${png} ${size}
                       DEPENDS orbel_render_icon ${PROJECT_SOURCE_DIR}/data/icons/orbel.svg
                       COMMENT "Rendering the ${size}x${size} icon")
    list(APPEND orbel_icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(orbel_icons ALL DEPENDS ${orbel_icon_pngs})
endif()
add_custom_target(orbel_compressed_docs ALL DEPENDS ${orbel_gzipped})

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
# The SVG image and icon plugins that draw the program's icon are loaded at
# run time, so no binary links them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
include(CPack)
