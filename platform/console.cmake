add_library(dos_console STATIC
  console.cpp
  xterm_keys.cpp
)
target_link_libraries(dos_console PUBLIC dos_platform)
if(WIN32)
  # The Win32 console functions draw the screen; no ncursesw there.
  target_sources(dos_console PRIVATE win32/console_win32.cpp)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
  target_sources(dos_console PRIVATE
    posix/terminal_restore.cpp
    posix/console_terminal.cpp
    posix/console_redirected.cpp
  )
  # By library name rather than by the shared objects' paths, so that a
  # program linked fully statically (sorvik) takes the static libraries.
  target_include_directories(dos_console PRIVATE ${NCURSESW_INCLUDE_DIRS})
  target_compile_options(dos_console PRIVATE ${NCURSESW_CFLAGS_OTHER})
  target_link_directories(dos_console PUBLIC ${NCURSESW_LIBRARY_DIRS})
  target_link_libraries(dos_console PRIVATE ${NCURSESW_LIBRARIES})
endif()
