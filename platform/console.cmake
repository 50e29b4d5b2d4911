find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

add_library(dos_console STATIC
  console.cpp
  cp437.cpp
  xterm_keys.cpp
  console_script.cpp
  posix/terminal_restore.cpp
  posix/console_terminal.cpp
  posix/console_redirected.cpp
)
target_include_directories(dos_console PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(dos_console PUBLIC dos_platform PRIVATE PkgConfig::NCURSESW)
