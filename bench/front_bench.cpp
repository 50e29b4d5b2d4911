// The station front's cost, measured against what it wraps:
//  - one command line through station-host (read, module run in the
//    session's own folder, reply) against the module run alone, paired run
//    by run;
//  - a YAPP download's rate over a local socket with 250-byte frames;
//  - many users at once, each load paired with its reference and printed
//    with its goal beside it:
//      one user's long VIEW, then one user's long DOS command, against the
//        same other users' lines without it;
//      100 sessions x 100 lines at once, against the same lines as bare
//        module runs (the machine's own limit);
//      100 users reading, a line every 0.25 to 0.75 s, against the same
//        pattern of bare module runs;
//      20 sessions while sorvik rebuilds in a loop, against the same
//        sessions without the rebuilds.
//
//   front_bench STATION_HOST BRIMLO SORVIK DIR [--lines N] [--megabytes M]
//               [--hold SECONDS] [--sessions N] [--lines-each N]
//               [--readers N] [--reading-lines N] [--tree-files N]
//               [--user-folders DIR]
//
// --user-folders names where the session folders (and the bare runs' user
// folders) go, to compare file systems: by default inside DIR.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleep_s(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

const std::string kPrompt = "[Brimlo] C:\\>\r";

struct Front {
  int fd = -1;
  pid_t pid = -1;
  std::string buffer;
  size_t pos = 0;

  // Started from one thread only: the child does nothing but exec.
  Front(const std::string& exe, const std::string& config, const std::string& call) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::exit(1);
    const std::string config_arg = "--config=" + config, call_arg = "--call=" + call;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 0);
      dup2(fds[1], 1);
      execl(exe.c_str(), exe.c_str(), config_arg.c_str(), call_arg.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    fd = fds[0];
  }
  Front(const Front&) = delete;
  ~Front() {
    close(fd);
    waitpid(pid, nullptr, 0);
  }
  void send(const std::string& s) {
    if (write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::exit(1);
  }
  int byte() {
    if (pos == buffer.size()) {
      char chunk[65536];
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) return -1;
      buffer.assign(chunk, static_cast<size_t>(n));
      pos = 0;
    }
    return static_cast<unsigned char>(buffer[pos++]);
  }
  bool until(const std::string& marker) {
    std::string seen;
    while (seen.size() < marker.size() || seen.compare(seen.size() - marker.size(), marker.size(), marker) != 0) {
      int b = byte();
      if (b < 0) return false;
      seen += static_cast<char>(b);
      if (seen.size() > 4096) seen.erase(0, 2048);
    }
    return true;
  }
  // One command line to its prompt: milliseconds, or -1 when none came.
  double line(const std::string& text) {
    const double t0 = now_s();
    send(text + "\r");
    return until(kPrompt) ? (now_s() - t0) * 1000 : -1;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

double maximum(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

std::string figures(const std::vector<double>& ms) {
  char text[160];
  std::snprintf(text, sizeof text, "p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu lines)", median(ms),
                quantile(ms, 0.99), maximum(ms), ms.size());
  return text;
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

// The lines a user types, each ending at the C:\ prompt again.
const std::vector<std::string> kReading = {"LIST", "TYPE README.TXT", "CD \\", "?"};

// The bare module run of one command line, as station-host makes it, in a
// user folder of its own: the machine's cost of the line without the front.
struct BareUser {
  std::string pg, brimlo, state;
  std::vector<std::string> env;
  double line(const std::string& text) const {
    std::vector<std::string> words = {brimlo, state, "1"};
    for (size_t start = 0; start <= text.size();) {
      size_t blank = text.find(' ', start);
      if (blank == std::string::npos) blank = text.size();
      if (blank > start) words.push_back(text.substr(start, blank - start));
      start = blank + 1;
    }
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const double t0 = now_s();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, pg.c_str());
    pid_t pid;
    int rc = posix_spawn(&pid, brimlo.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    waitpid(pid, nullptr, 0);
    return (now_s() - t0) * 1000;
  }
};

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Station {
  std::string dir, exe, brimlo, sorvik, config;
  std::string users;  // holds the session folders and the bare runs' user folders

  void make(int tree_files) {
    for (const char* sub : {"pg", "files", "files/games"}) mkdir((dir + "/" + sub).c_str(), 0755);
    if (users.empty()) users = dir + "/users";
    mkdir(users.c_str(), 0700);
    mkdir((users + "/bare").c_str(), 0700);
    write_text(dir + "/files/readme.txt", "Welcome\r\nto the files of the bench station\r\n");
    for (int i = 0; i < 20; ++i) write_text(dir + "/files/f" + std::to_string(i) + ".zip", "PK");
    // A tree for the rebuilds: directories of 100 files each.
    for (int d = 0; d * 100 < tree_files; ++d) {
      const std::string folder = dir + "/files/t" + std::to_string(d);
      mkdir(folder.c_str(), 0755);
      for (int f = 0; f < 100 && d * 100 + f < tree_files; ++f) write_text(folder + "/n" + std::to_string(f), "x");
    }
    config = dir + "/station.ini";
    write_text(config, "[station]\ndrives = C=" + dir + "\npg = " + dir + "/pg\nmodule = " + brimlo +
                           "\nsessions = " + users + "/sessions\nlog = " + dir + "/front.log\ncomspec = /bin/sh\n"
                           "[user N0SYS]\nareas = C:\\FILES\\\nprivileges = 6\n"
                           "[user *]\nareas = C:\\FILES\\\n");
    write_text(dir + "/pg/SORVIK.INI", "C:\\PG\\\r\nC:\\FILES\\\r\nno description\r\n");
    if (rebuild() != 0) {
      std::fprintf(stderr, "front_bench: sorvik failed\n");
      std::exit(1);
    }
  }
  // One rebuild of the label file; its exit status.
  int rebuild() const {
    const std::string drives = "DOS_DRIVES=C=" + dir;
    char* env[] = {const_cast<char*>(drives.c_str()), nullptr};
    char* args[] = {const_cast<char*>(sorvik.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, (dir + "/pg").c_str());
    pid_t pid;
    int rc = posix_spawn(&pid, sorvik.c_str(), &actions, nullptr, args, env);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  BareUser bare_user(int i) const {
    const std::string folder = users + "/bare/" + std::to_string(i);
    mkdir(folder.c_str(), 0700);
    write_text(folder + "/USRINFO.DAT", "PR=\r\nUS=C:\\FILES\\\r\nSY=0\r\n");
    BareUser user{dir + "/pg", brimlo, "U" + std::to_string(i),
                  {"DOS_DRIVES=C=" + dir, "DOS_USER_FOLDER=" + folder, "PATH=/usr/bin:/bin"}};
    write_text(folder + "/" + user.state, "C:\\\r\n");
    return user;
  }
  // Sessions connected and greeted, one user each.
  std::vector<std::unique_ptr<Front>> connect(int count, int first_user) const {
    std::vector<std::unique_ptr<Front>> fronts;
    for (int i = 0; i < count; ++i) {
      fronts.push_back(std::make_unique<Front>(exe, config, "U" + std::to_string(first_user + i)));
      if (!fronts.back()->until(kPrompt)) std::exit(1);
    }
    return fronts;
  }
};

// Each session in a thread of its own: `body` gets the session's index and
// gives the latencies of its lines.
template <class Body>
std::vector<double> in_parallel(int count, Body body) {
  std::vector<std::vector<double>> per(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back([&, i] { per[i] = body(i); });
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (auto& p : per) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The same for bare module runs, each user a process of its own, so that
// the reference is the machine's limit rather than one process's spawning.
template <class Body>
std::vector<double> in_processes(int count, Body body) {
  std::vector<std::pair<pid_t, int>> workers;
  for (int i = 0; i < count; ++i) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::vector<double> ms = body(i);
      const char* at = reinterpret_cast<const char*>(ms.data());
      size_t left = ms.size() * sizeof(double);
      while (left > 0) {
        ssize_t n = write(fds[1], at, left);
        if (n <= 0) _exit(1);
        at += n;
        left -= static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(fds[1]);
    workers.emplace_back(pid, fds[0]);
  }
  std::vector<double> all;
  for (auto [pid, fd] : workers) {
    std::string bytes;
    char chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
    close(fd);
    waitpid(pid, nullptr, 0);
    const double* values = reinterpret_cast<const double*>(bytes.data());
    all.insert(all.end(), values, values + bytes.size() / sizeof(double));
  }
  return all;
}

// Other users' lines, every 20 ms or so, for `seconds`.
std::vector<double> others_for(std::vector<std::unique_ptr<Front>>& others, double seconds) {
  const double end = now_s() + seconds;
  return in_parallel(static_cast<int>(others.size()), [&](int i) {
    std::vector<double> ms;
    for (size_t k = 0; now_s() < end; ++k) {
      ms.push_back(others[i]->line(kReading[(k + i) % kReading.size()]));
      sleep_s(0.02);
    }
    return ms;
  });
}

void long_command(const Station& st, const char* what, const std::string& holder_call, const std::string& line,
                  double hold) {
  auto others = st.connect(5, 900);
  const std::vector<double> quiet = others_for(others, std::min(hold, 5.0));
  Front holder(st.exe, st.config, holder_call);
  holder.until(kPrompt);
  const double start = now_s();
  holder.send(line + "\r");
  sleep_s(0.3);  // the holder's run is under way
  const std::vector<double> loaded = others_for(others, hold - 1.3);
  holder.until(kPrompt);
  const double held = now_s() - start;
  const double delay = maximum(loaded) - median(quiet);
  std::printf("%s held %.1f s: other users' lines without it %s\n", what, held, figures(quiet).c_str());
  std::printf("  with it %s\n", figures(loaded).c_str());
  std::printf("  delay (max with it - median without) %.2f ms | goal <= 20 ms: %s\n", delay, verdict(delay <= 20));
}

void many_at_once(const Station& st, int sessions, int lines_each) {
  // The same lines as bare module runs, all sessions at once.
  std::vector<BareUser> bare;
  for (int i = 0; i < sessions; ++i) bare.push_back(st.bare_user(i));
  double t0 = now_s();
  const std::vector<double> alone = in_processes(sessions, [&](int i) {
    std::vector<double> ms;
    for (int k = 0; k < lines_each; ++k) ms.push_back(bare[i].line("CD \\"));
    return ms;
  });
  const double alone_rate = static_cast<double>(alone.size()) / (now_s() - t0);

  auto fronts = st.connect(sessions, 0);
  std::vector<double> longest_wait(sessions);
  t0 = now_s();
  const std::vector<double> through = in_parallel(sessions, [&](int i) {
    std::vector<double> ms;
    for (int k = 0; k < lines_each; ++k) {
      double t = fronts[i]->line("CD \\");
      ms.push_back(t);
      longest_wait[i] = std::max(longest_wait[i], t);
    }
    return ms;
  });
  const double rate = static_cast<double>(through.size()) / (now_s() - t0);
  size_t answered = std::count_if(through.begin(), through.end(), [](double t) { return t >= 0; });
  int stalled = static_cast<int>(std::count_if(longest_wait.begin(), longest_wait.end(), [](double t) { return t > 3000; }));
  const double p99 = quantile(through, 0.99);
  std::printf("%d sessions x %d lines at once: bare module runs %s, %.0f lines/s\n", sessions, lines_each,
              figures(alone).c_str(), alone_rate);
  std::printf("  through station-host %s\n", figures(through).c_str());
  std::printf("  answered %zu of %zu | goal all: %s\n", answered, through.size(), verdict(answered == through.size()));
  std::printf("  p99 %.2f ms | goal <= 50 ms: %s\n", p99, verdict(p99 <= 50));
  std::printf("  %.0f lines/s (%.2f of the bare runs' rate) | goal >= 4055 (5 x 811): %s\n", rate, rate / alone_rate,
              verdict(rate >= 4055));
  std::printf("  sessions with a line unanswered for more than 3 s: %d | goal 0: %s\n", stalled, verdict(stalled == 0));
}

void readers(const Station& st, int count, int lines_each) {
  auto pause = [](int i, int k) {
    std::mt19937 random(static_cast<unsigned>(i * 7919 + k));
    return std::uniform_real_distribution<double>(0.25, 0.75)(random);
  };
  std::vector<BareUser> bare;
  for (int i = 0; i < count; ++i) bare.push_back(st.bare_user(i));
  const std::vector<double> alone = in_processes(count, [&](int i) {
    std::vector<double> ms;
    for (int k = 0; k < lines_each; ++k) {
      sleep_s(pause(i, k));
      ms.push_back(bare[i].line(kReading[(k + i) % kReading.size()]));
    }
    return ms;
  });
  auto fronts = st.connect(count, 1000);
  const std::vector<double> through = in_parallel(count, [&](int i) {
    std::vector<double> ms;
    for (int k = 0; k < lines_each; ++k) {
      sleep_s(pause(i, k));
      ms.push_back(fronts[i]->line(kReading[(k + i) % kReading.size()]));
    }
    return ms;
  });
  const double p99 = quantile(through, 0.99);
  std::printf("%d users reading (0.25 to 0.75 s between lines): bare module runs %s\n", count, figures(alone).c_str());
  std::printf("  through station-host %s\n", figures(through).c_str());
  std::printf("  p99 %.2f ms | goal <= 10 ms: %s\n", p99, verdict(p99 <= 10));
}

void during_rebuilds(const Station& st, int count, double seconds) {
  auto fronts = st.connect(count, 2000);
  auto lines = [&] {
    const double end = now_s() + seconds;
    return in_parallel(count, [&](int i) {
      std::vector<double> ms;
      for (size_t k = 0; now_s() < end; ++k) {
        ms.push_back(fronts[i]->line(kReading[(k + i) % kReading.size()]));
        sleep_s(0.05);
      }
      return ms;
    });
  };
  const std::vector<double> quiet = lines();
  std::atomic<bool> rebuilding{true};
  int rebuilds = 0;
  const double t0 = now_s();
  std::thread loop([&] {
    while (rebuilding) {
      st.rebuild();
      ++rebuilds;
    }
  });
  const std::vector<double> loaded = lines();
  rebuilding = false;
  loop.join();
  const double p99 = quantile(loaded, 0.99);
  std::printf("%d sessions: without rebuilds %s\n", count, figures(quiet).c_str());
  std::printf("  during %d rebuilds (%.0f ms each) %s\n", rebuilds, (now_s() - t0) * 1000 / std::max(rebuilds, 1),
              figures(loaded).c_str());
  std::printf("  p99 %.2f ms | goal <= 50 ms: %s\n", p99, verdict(p99 <= 50));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: front_bench STATION_HOST BRIMLO SORVIK DIR [--lines N] [--megabytes M] [--hold SECONDS]\n"
                 "       [--sessions N] [--lines-each N] [--readers N] [--reading-lines N] [--tree-files N]\n");
    return 2;
  }
  Station st{argv[4], argv[1], argv[2], argv[3], {}, {}};
  int lines = 200, sessions = 100, lines_each = 100, reader_count = 100, reading_lines = 20, tree_files = 20000;
  long megabytes = 200;
  double hold = 30;
  for (int i = 5; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--lines") lines = std::atoi(argv[i + 1]);
    if (option == "--megabytes") megabytes = std::atol(argv[i + 1]);
    if (option == "--hold") hold = std::max(2.0, std::atof(argv[i + 1]));
    if (option == "--sessions") sessions = std::atoi(argv[i + 1]);
    if (option == "--lines-each") lines_each = std::atoi(argv[i + 1]);
    if (option == "--readers") reader_count = std::atoi(argv[i + 1]);
    if (option == "--reading-lines") reading_lines = std::atoi(argv[i + 1]);
    if (option == "--tree-files") tree_files = std::atoi(argv[i + 1]);
    if (option == "--user-folders") st.users = argv[i + 1];
  }
  st.make(tree_files);
  {
    std::ofstream big(st.dir + "/files/big.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
    for (long m = 0; m < megabytes; ++m) big.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

  // Command lines, paired: one through the front, one module run alone.
  Front front(st.exe, st.config, "N0CALL");
  front.until(kPrompt);
  std::vector<double> through, alone;
  const BareUser bare = st.bare_user(0);
  for (int i = 0; i < lines; ++i) {
    through.push_back(front.line("CD \\"));
    alone.push_back(bare.line("CD \\"));
  }
  const double f = median(through), m = median(alone);
  std::printf("command line: front+module %.2f ms, module alone %.2f ms, front adds %.2f ms (ratio %.2f)\n", f, m,
              f - m, f / m);

  // A YAPP download, the client answering as fast as it can.
  double t0 = now_s();
  front.send("YGET BIG.BIN\r");
  if (front.byte() != 0x05 || front.byte() != 0x01) return 1;
  front.send(std::string("\x06\x01", 2));
  if (front.byte() != 0x01) return 1;
  for (int n = front.byte(); n > 0; --n) front.byte();
  front.send(std::string("\x06\x06", 2));
  long long bytes = 0;
  for (;;) {
    int type = front.byte();
    if (type != 0x02) break;
    int n = front.byte();
    n = n == 0 ? 256 : n;
    for (int k = 0; k <= n; ++k) front.byte();  // data and checksum
    bytes += n;
  }
  front.byte();
  front.send(std::string("\x06\x03", 2));
  front.byte();
  front.byte();
  front.send(std::string("\x06\x04", 2));
  const double seconds = now_s() - t0;
  std::printf("YAPP download: %lld bytes in %.2f s = %.1f MB/s (250-byte frames, YAPP-C)\n", bytes, seconds,
              bytes / seconds / 1e6);
  front.send("B\r");
  std::fflush(stdout);

  // Many users at once.
  write_text(st.dir + "/pg/FV", "#!/bin/sh\nsleep " + std::to_string(hold) + "\n");
  chmod((st.dir + "/pg/FV").c_str(), 0755);
  long_command(st, "one user's VIEW", "N0CALL", "VIEW F0.ZIP", hold);
  std::fflush(stdout);
  long_command(st, "one user's DOS command", "N0SYS", "DOS sleep " + std::to_string(hold), hold);
  std::fflush(stdout);
  many_at_once(st, sessions, lines_each);
  std::fflush(stdout);
  readers(st, reader_count, reading_lines);
  std::fflush(stdout);
  during_rebuilds(st, 20, 10);
  return 0;
}
