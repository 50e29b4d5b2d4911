// The station front's cost, measured against what it wraps:
//  - one command line through station-host (read, lock, USRINFO.DAT, module
//    run, reply) against the module run alone, paired run by run;
//  - a YAPP download's rate over a local socket with 250-byte frames.
//
//   front_bench STATION_HOST BRIMLO DIR [--lines N] [--megabytes M]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One socket serves as the station's input and output; buffer and pos track the bytes read but not
// yet handed out.
struct Front {
  int fd = -1;
  pid_t pid = -1;
  std::string buffer;

  Front(const std::string& exe, const std::string& config) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 0);
      dup2(fds[1], 1);
      execl(exe.c_str(), exe.c_str(), ("--config=" + config).c_str(), "--call=N0CALL", (char*)nullptr);
      // Reached only when execl fails; until() then meets the end of the stream and ends the
      // benchmark with status 1.
      _exit(127);
    }
    close(fds[1]);
    fd = fds[0];
  }
  ~Front() {
    close(fd);
    waitpid(pid, nullptr, 0);
  }
  void send(const std::string& s) {
    if (write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::exit(1);
  }
  // Gives 0 to 255, or -1 at the end of the stream or on a read error; the unsigned cast keeps a
  // 0xFF data byte apart from that -1.
  int byte() {
    if (buffer.empty()) {
      char chunk[65536];
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) return -1;
      buffer.assign(chunk, static_cast<size_t>(n));
      pos = 0;
    }
    int b = static_cast<unsigned char>(buffer[pos++]);
    if (pos == buffer.size()) buffer.clear();
    return b;
  }
  // Reads byte by byte so that whatever follows the marker stays buffered for the next call.
  // Trimming at 4097 bytes leaves the latest 2049, so a marker shorter than that is still found
  // across the cut.
  void until(const std::string& marker) {
    std::string seen;
    while (seen.size() < marker.size() || seen.compare(seen.size() - marker.size(), marker.size(), marker) != 0) {
      int b = byte();
      if (b < 0) std::exit(1);
      seen += static_cast<char>(b);
      if (seen.size() > 4096) seen.erase(0, 2048);
    }
  }
  size_t pos = 0;
};

// Needs at least one sample. An even count yields the upper of the two middle values: 200 samples
// give the 101st in order.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: front_bench STATION_HOST BRIMLO DIR [--lines N] [--megabytes M]\n");
    return 2;
  }
  const std::string exe = argv[1], brimlo = argv[2], dir = argv[3];
  int lines = 200;
  long megabytes = 200;
  for (int i = 4; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--lines") lines = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--megabytes") megabytes = std::atol(argv[i + 1]);
  }
  mkdir((dir + "/pg").c_str(), 0755);
  mkdir((dir + "/files").c_str(), 0755);
  const std::string config = dir + "/station.ini";
  // The temporary stream closes at the end of the statement, so the settings are in the file
  // before the station is started.
  std::ofstream(config) << "[station]\ndrives = C=" << dir << "\npg = " << dir << "/pg\nmodule = " << brimlo
                        << "\nlog = " << dir << "/front.log\n[user N0CALL]\nareas = C:\\FILES\\\n";
  {
    std::ofstream big(dir + "/files/big.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
    for (long m = 0; m < megabytes; ++m) big.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

  // Command lines, paired: one through the front, one module run alone.
  Front front(exe, config);
  // Waiting for the first prompt keeps the station's start-up out of the first sample.
  front.until("[Brimlo] C:\\>\r");
  std::vector<double> through, alone;
  const std::string env_drives = "DOS_DRIVES=C=" + dir;
  char* env[] = {const_cast<char*>(env_drives.c_str()), nullptr};
  for (int i = 0; i < lines; ++i) {
    double t0 = now_s();
    front.send("CD \\\r");
    front.until("[Brimlo] C:\\>\r");
    through.push_back(now_s() - t0);
    t0 = now_s();
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, (dir + "/pg").c_str());
    char* args[] = {const_cast<char*>(brimlo.c_str()), const_cast<char*>("N0CALL"), const_cast<char*>("1"),
                    const_cast<char*>("CD"), const_cast<char*>("\\"), nullptr};
    posix_spawn(&pid, brimlo.c_str(), &actions, nullptr, args, env);
    posix_spawn_file_actions_destroy(&actions);
    waitpid(pid, nullptr, 0);
    alone.push_back(now_s() - t0);
  }
  const double f = median(through) * 1000, m = median(alone) * 1000;
  // The difference and the ratio are taken between the two medians, not pair by pair.
  std::printf("command line: front+module %.2f ms, module alone %.2f ms, front adds %.2f ms (ratio %.2f)\n", f, m,
              f - m, f / m);

  // A YAPP download, the client answering as fast as it can.
  double t0 = now_s();
  front.send("YGET BIG.BIN\r");
  if (front.byte() != 0x05 || front.byte() != 0x01) return 1;
  front.send(std::string("\x06\x01", 2));
  if (front.byte() != 0x01) return 1;
  for (int n = front.byte(); n > 0; --n) front.byte();
  // This reply asks for YAPP-C, whose data frames carry a trailing checksum byte; the loop below
  // counts on it.
  front.send(std::string("\x06\x06", 2));
  long long bytes = 0;
  for (;;) {
    int type = front.byte();
    if (type != 0x02) break;
    int n = front.byte();
    // A length byte of 0 stands for 256. The inner loop runs n + 1 times, so a 250-byte frame
    // takes 251 calls, yet only the 250 data bytes are counted.
    n = n == 0 ? 256 : n;
    for (int k = 0; k <= n; ++k) front.byte();  // data and checksum
    bytes += n;
  }
  // The loop already took this end-of-file frame's first byte; taking its second keeps the replies
  // that follow in step.
  front.byte();
  front.send(std::string("\x06\x03", 2));
  front.byte();
  front.byte();
  front.send(std::string("\x06\x04", 2));
  const double seconds = now_s() - t0;
  // Rates use 10^6 bytes per megabyte though the file grows by 2^20: --megabytes 200 counts
  // 209715200 bytes.
  std::printf("YAPP download: %lld bytes in %.2f s = %.1f MB/s (250-byte frames, YAPP-C)\n", bytes, seconds,
              bytes / seconds / 1e6);
  front.send("B\r");
  return 0;
}
