// Times two commands in turns, A B A B ..., so that whatever else the
// machine does at a moment weighs on both alike, and prints the median wall
// time of each in seconds: "MEDIAN_A MEDIAN_B".
//
//   paired RUNS WARMUP [--prepare SHELL-COMMAND] -- A [ARGS...] -- B [ARGS...]
//
// Each command is started directly (no shell in between, so its start-up is
// measured), with standard input from /dev/null and standard output into a
// pipe that is read to its end: GNU grep stops at its first match when
// writing to /dev/null.  The prepare command runs through /bin/sh before
// every run of either command and is not timed.  Exit statuses are not
// checked: brimlo ends with 1 by design.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: paired RUNS WARMUP [--prepare CMD] -- A [ARGS...] -- B [ARGS...]\n");
  std::exit(2);
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void run_shell(const std::string& command) {
  if (command.empty()) return;
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "paired: prepare command failed: %s\n", command.c_str());
    std::exit(1);
  }
}

double timed_run(std::vector<char*>& argv) {
  int out[2];
  if (pipe(out) != 0) {
    std::perror("paired: pipe");
    std::exit(1);
  }
  double start = now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("paired: fork");
    std::exit(1);
  }
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execvp(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
  }
  close(out[1]);
  static char sink[1 << 16];
  while (read(out[0], sink, sizeof sink) > 0) {
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  double elapsed = now() - start;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "paired: %s could not be started\n", argv[0]);
    std::exit(1);
  }
  return elapsed;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) usage();
  int runs = std::atoi(argv[1]), warmup = std::atoi(argv[2]);
  if (runs < 1 || warmup < 0) usage();
  int i = 3;
  std::string prepare;
  if (std::strcmp(argv[i], "--prepare") == 0) {
    if (i + 1 >= argc) usage();
    prepare = argv[i + 1];
    i += 2;
  }
  if (i >= argc || std::strcmp(argv[i], "--") != 0) usage();
  std::vector<char*> a, b;
  for (++i; i < argc && std::strcmp(argv[i], "--") != 0; ++i) a.push_back(argv[i]);
  if (i >= argc) usage();
  for (++i; i < argc; ++i) b.push_back(argv[i]);
  if (a.empty() || b.empty()) usage();
  a.push_back(nullptr);
  b.push_back(nullptr);

  std::vector<double> times_a, times_b;
  for (int n = 0; n < warmup + runs; ++n) {
    run_shell(prepare);
    double ta = timed_run(a);
    run_shell(prepare);
    double tb = timed_run(b);
    if (n >= warmup) {
      times_a.push_back(ta);
      times_b.push_back(tb);
    }
  }
  std::printf("%.9f %.9f\n", median(times_a), median(times_b));
  return 0;
}
