# Cross-building the editor, madtool and their tests for 64-bit Windows with
# Debian's MinGW-w64 against Qt for Windows built by
# scripts/build-qt-windows.sh. The tests run under Wine (cmake/wine-run.sh).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

# Where scripts/build-qt-windows.sh installed Qt: ORBEL_QT_WINDOWS, from the
# cache or the environment, or the script's own default.
if(NOT ORBEL_QT_WINDOWS)
  if(DEFINED ENV{ORBEL_QT_WINDOWS})
    set(ORBEL_QT_WINDOWS $ENV{ORBEL_QT_WINDOWS})
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(ORBEL_QT_WINDOWS $ENV{XDG_CACHE_HOME}/orbel/qt-6.4.2-mingw-w64)
  else()
    set(ORBEL_QT_WINDOWS $ENV{HOME}/.cache/orbel/qt-6.4.2-mingw-w64)
  endif()
endif()
set(ORBEL_QT_WINDOWS ${ORBEL_QT_WINDOWS} CACHE PATH "Qt for Windows (scripts/build-qt-windows.sh)")
list(APPEND CMAKE_FIND_ROOT_PATH ${ORBEL_QT_WINDOWS})
list(APPEND CMAKE_PREFIX_PATH ${ORBEL_QT_WINDOWS})
# moc, rcc and uic are the host's own.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
