# station_program(NAME MAIN LIBRARY [STATIC_WHEN VAR] [STATIC_LIBRARIES LIB...]
#                 [TWIN_ON_WINDOWS])
#
# A shipped program and its -dynamic twin: the same main and library, the
# program linked fully static on Linux when VAR is on (and the build is not
# sanitized, since a sanitizer's runtime cannot be linked statically), then
# with the STATIC_LIBRARIES that static archives need beside them, the
# twin always on the shared C library, for the tests and benchmarks that put
# a preloaded shim in front of its file calls.  On Windows the twin is
# built only with TWIN_ON_WINDOWS.
function(station_program name main library)
  cmake_parse_arguments(PARSE_ARGV 3 arg "TWIN_ON_WINDOWS" "STATIC_WHEN" "STATIC_LIBRARIES")
  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE ${library})
  if(arg_STATIC_WHEN AND ${arg_STATIC_WHEN} AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT STATION_SANITIZED)
    target_link_options(${name} PRIVATE -static)
    target_link_libraries(${name} PRIVATE ${arg_STATIC_LIBRARIES})
  endif()
  if(NOT WIN32 OR arg_TWIN_ON_WINDOWS)
    add_executable(${name}-dynamic ${main})
    target_link_libraries(${name}-dynamic PRIVATE ${library})
  endif()
endfunction()
