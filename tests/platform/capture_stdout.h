// Runs a piece of code with standard output going into a file and gives the
// bytes written, so text-mode output and the output of child programs can
// be read back exactly.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace platform_test {

template <typename Body>
std::string capture_stdout(Body body) {
  char name[] = "/tmp/platform-stdout.XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return "(no capture)";
  std::fflush(stdout);
  int saved = dup(1);
  dup2(fd, 1);
  close(fd);
  body();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::ifstream in(name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  unlink(name);
  return content.str();
}

}  // namespace platform_test
