# Installation (GNU directories) and the Debian package.
include(GNUInstallDirs)

install(TARGETS madtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/man/madtool.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for the completion of a command, by its name.
install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/madtool
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(ORBEL_BUILD_UI)
  install(TARGETS orbel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/data/man/orbel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/data/orbel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orbel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for Skyfold MAD animation files")
set(CPACK_PACKAGE_DESCRIPTION
    "Orbel opens a Skyfold MAD animation file and edits its header, markers, joint maps, channel indices\n"
    "and animation curves in place, then saves it back in the same format. madtool dumps, checks,\n"
    "compares, lints, renames in and resaves MAD files from the command line.")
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
