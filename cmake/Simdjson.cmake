# simdjson, as the target orbel::simdjson for everything that parses the JSON
# of madtool build: madtool, its fuzz target and the benchmarks. Included
# once, from the top-level CMakeLists.txt, so all of them see the same target.
#
# A tree for this machine links Debian's libsimdjson-dev. Debian ships that
# library for the host only, so a cross build (the mingw and windows presets)
# compiles simdjson's amalgamated source of the same version, which
# scripts/simdjson-source.sh fetches from Debian's source package into a cache
# (ORBEL_SIMDJSON_SOURCE).
if(NOT CMAKE_CROSSCOMPILING)
  find_package(simdjson 3.0.1 CONFIG REQUIRED)
  add_library(orbel_simdjson INTERFACE)
  target_link_libraries(orbel_simdjson INTERFACE simdjson::simdjson)
  add_library(orbel::simdjson ALIAS orbel_simdjson)
  return()
endif()

if(NOT ORBEL_SIMDJSON_SOURCE)
  if(DEFINED ENV{ORBEL_SIMDJSON_SOURCE})
    set(ORBEL_SIMDJSON_SOURCE $ENV{ORBEL_SIMDJSON_SOURCE})
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(ORBEL_SIMDJSON_SOURCE $ENV{XDG_CACHE_HOME}/orbel/simdjson-3.0.1)
  else()
    set(ORBEL_SIMDJSON_SOURCE $ENV{HOME}/.cache/orbel/simdjson-3.0.1)
  endif()
endif()
set(ORBEL_SIMDJSON_SOURCE ${ORBEL_SIMDJSON_SOURCE} CACHE PATH "simdjson's amalgamated source (scripts/simdjson-source.sh)")
if(NOT EXISTS ${ORBEL_SIMDJSON_SOURCE}/simdjson.cpp OR NOT EXISTS ${ORBEL_SIMDJSON_SOURCE}/simdjson.h)
  message(FATAL_ERROR "simdjson's source is not in ${ORBEL_SIMDJSON_SOURCE}. "
                      "Fetch it with: bash scripts/simdjson-source.sh")
endif()
add_library(orbel_simdjson STATIC ${ORBEL_SIMDJSON_SOURCE}/simdjson.cpp)
# Its headers are a library's: their warnings are not this project's.
target_include_directories(orbel_simdjson SYSTEM PUBLIC ${ORBEL_SIMDJSON_SOURCE})
target_compile_features(orbel_simdjson PUBLIC cxx_std_17)
target_compile_options(orbel_simdjson PRIVATE -w)
set_target_properties(orbel_simdjson PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
add_library(orbel::simdjson ALIAS orbel_simdjson)
