# Renders the PNGs and the Windows icon file of cmake/Icons.cmake from the SVG
# into OUT (png/orbel-SIZE.png and orbel.ico). With COMMITTED, compares them
# with the files in that folder instead and fails when any differs or is
# missing, or when COMMITTED holds a PNG of a size that is not rendered.
#
#   cmake -DRENDER=orbel_render_icon -DSVG=orbel.svg -DOUT=DIR [-DCOMMITTED=DIR] -P RenderIcons.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/Icons.cmake)
foreach(variable RENDER SVG OUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "RenderIcons.cmake needs -D${variable}=...")
  endif()
endforeach()

file(MAKE_DIRECTORY ${OUT}/png)
set(files)
function(render output)
  # What Qt says on the way (no XDG_RUNTIME_DIR and the like) is shown only
  # when the tool fails.
  execute_process(COMMAND ${RENDER} ${SVG} ${OUT}/${output} ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "orbel_render_icon could not render ${output}:\n${said}")
  endif()
endfunction()
foreach(size ${ORBEL_ICON_SIZES})
  render(png/orbel-${size}.png ${size})
  list(APPEND files png/orbel-${size}.png)
endforeach()
render(orbel.ico ${ORBEL_ICO_SIZES})
list(APPEND files orbel.ico)

if(DEFINED COMMITTED)
  set(stale)
  foreach(file ${files})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED}/${file} ${OUT}/${file}
                    RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
    if(NOT differs EQUAL 0)
      list(APPEND stale ${file})
    endif()
  endforeach()
  file(GLOB committed_pngs RELATIVE ${COMMITTED} ${COMMITTED}/png/*)
  foreach(file ${committed_pngs})
    if(NOT file IN_LIST files)
      list(APPEND stale "${file} (no such size is rendered)")
    endif()
  endforeach()
  if(stale)
    list(JOIN stale "\n  " listed)
    message(FATAL_ERROR "These files of ${COMMITTED} are not what orbel_render_icon makes of ${SVG} "
                        "(fresh ones are in ${OUT}):\n  ${listed}\n"
                        "Render them again with: bash scripts/render-icons.sh")
  endif()
  list(LENGTH files count)
  message(STATUS "The ${count} icon files of ${COMMITTED} are up to date")
endif()
