# orbel_windows_resource(TEMPLATE OUTPUT): makes the Windows resource script
# OUTPUT of data/windows/TEMPLATE (orbel.rc.in, madtool.rc.in) with
#   @ORBEL_RC_VERSION@    the project's version as four numbers, 1,0,1,0
#   @PROJECT_VERSION@     the project's version as text, 1.0.1
#   @ORBEL_RC_COPYRIGHT@  the first line of LICENSE that starts with Copyright
#   @ORBEL_RC_ICON@       data/icons/orbel.ico
#   @ORBEL_RC_DATA@       data/windows, where the manifests are
# and makes the compiled resource depend on the icon and the manifests.
function(orbel_windows_resource template output)
  set(license ${PROJECT_SOURCE_DIR}/LICENSE)
  file(STRINGS ${license} copyright REGEX "^Copyright" LIMIT_COUNT 1)
  if(NOT copyright)
    message(FATAL_ERROR "${license} has no line that starts with Copyright")
  endif()
  string(STRIP "${copyright}" copyright)
  string(REPLACE "\"" "\"\"" ORBEL_RC_COPYRIGHT "${copyright}")  # a quote in a resource string is doubled
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license})

  set(numbers)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND numbers 0)
    else()
      list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN numbers "," ORBEL_RC_VERSION)
  set(ORBEL_RC_ICON ${PROJECT_SOURCE_DIR}/data/icons/orbel.ico)
  set(ORBEL_RC_DATA ${PROJECT_SOURCE_DIR}/data/windows)
  configure_file(${ORBEL_RC_DATA}/${template} ${output} @ONLY)
  set_source_files_properties(${output} PROPERTIES
    OBJECT_DEPENDS "${ORBEL_RC_ICON};${ORBEL_RC_DATA}/orbel.manifest;${ORBEL_RC_DATA}/madtool.manifest")
endfunction()
