# nlohmann-json (header-only), as the target nlohmann_json::nlohmann_json for
# everything that reads or writes JSON: the document library (the keyframe
# clipboard), madtool, their tests and the fuzz targets. Included once, from
# the top-level CMakeLists.txt, so all of them see the same target.
find_package(nlohmann_json 3 QUIET)
if(NOT nlohmann_json_FOUND AND CMAKE_CROSSCOMPILING)
  # A cross build does not see the host's packages. The library is header-only,
  # so its headers alone are enough; they are staged in a folder of their own,
  # since the host's whole include folder must not reach the cross compiler.
  find_path(ORBEL_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(staged ${CMAKE_BINARY_DIR}/staged-headers)
  file(MAKE_DIRECTORY ${staged})
  file(CREATE_LINK ${ORBEL_NLOHMANN_INCLUDE}/nlohmann ${staged}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${staged})
elseif(NOT nlohmann_json_FOUND)
  find_package(nlohmann_json 3 REQUIRED)
endif()
