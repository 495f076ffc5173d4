// The built program as a board runs it, measured from outside: a caller on a loopback socket
// handed over as fd:N, the sysop's screen on a pseudo terminal. What a caller typing 20 KB/s
// without Enter costs, how many sends a flood takes per echoed byte, the time from a key to its
// echo, and what an idle node costs: its wake-ups a second and how close its clock is to the
// real second. ZARN_BENCH_PROGRAM runs another build of the program (an older one, to compare);
// ZARN_BENCH_SECONDS sets the length of each measured stretch (default 10).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"

namespace {

using zarn::bench::percentile;

double mono_s() { return zarn::bench::monotonic_s(); }
double seconds() { return zarn::bench::seconds_from_environment("ZARN_BENCH_SECONDS", 10.0); }

std::string program() {
  const char* value = std::getenv("ZARN_BENCH_PROGRAM");
  return value ? value : ZARN_BINARY_DIR "/zarn";
}

// The scheduler's run time of a process, to the nanosecond.
double run_time_s(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns * 1e-9;
}

// Voluntary context switches: the times the process went to sleep and was woken.
long wake_ups(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return -1;
}

// A watcher of the door's console, as zarn-lab attach is one: connected once the socket is there,
// its screens drained by the screen reader.
int attach_watcher(const std::string& path) {
  double end = mono_s() + 10;
  while (mono_s() < end) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    usleep(10000);
  }
  return -1;
}

// How the sysop sees the door: on its terminal, on nothing (standard output to /dev/null), or
// through a watcher attached to the console socket of a door without a terminal.
enum class Sysop { Terminal, Nobody, Watcher };

// One door: the program with its caller's socket and the sysop's terminal, both drained by
// threads that note when bytes come.
struct Door {
  pid_t pid = -1;
  int caller = -1;
  int screen = -1;  // the pty's master side, or the watcher's socket
  Sysop sysop = Sysop::Terminal;
  std::string folder;
  std::atomic<long> received{0};
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::vector<double> screen_bursts;  // wall time of each drawing after 300 ms of quiet
  std::thread caller_reader, screen_reader;

  void start(const std::vector<std::string>& wrapper, Sysop seen_by = Sysop::Terminal) {
    sysop = seen_by;
    char pattern[] = "/tmp/zarn-door-XXXXXX";
    folder = mkdtemp(pattern);
    std::filesystem::copy_file(ZARN_SOURCE_DIR "/Zarn.Lng", folder + "/Zarn.Lng");
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    caller = socket(AF_INET, SOCK_STREAM, 0);
    connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int on = 1;
    setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int board = accept(listener, nullptr, nullptr);
    close(listener);
    std::string terminal;
    if (sysop == Sysop::Terminal) {
      screen = posix_openpt(O_RDWR | O_NOCTTY);
      grantpt(screen);
      unlockpt(screen);
      terminal = ptsname(screen);
      winsize rows_cols{};
      rows_cols.ws_row = 25;
      rows_cols.ws_col = 80;
      ioctl(screen, TIOCSWINSZ, &rows_cols);
    }
    std::string console = folder + "/console.sock";
    pid = fork();
    if (pid == 0) {
      setsid();
      int null = open("/dev/null", O_RDWR);
      int t = null;
      if (sysop == Sysop::Terminal) {
        t = open(terminal.c_str(), O_RDWR);
        ioctl(t, TIOCSCTTY, 0);
      }
      dup2(t, 0);
      dup2(t, 1);
      dup2(null, 2);
      if (chdir(folder.c_str()) != 0) _exit(127);
      if (sysop == Sysop::Watcher) setenv("ZARN_CONSOLE", console.c_str(), 1);
      setenv("ZARN_COM1", ("fd:" + std::to_string(board)).c_str(), 1);
      setenv("TERM", "xterm", 1);
      std::vector<std::string> args = wrapper;
      for (const char* s : {"/p1", "/nuDana_Lee", "/j", "Hello.", "/ss0", "/sm0", "/sx0"}) args.push_back(s);
      args.insert(args.begin() + static_cast<long>(wrapper.size()), program());
      std::vector<char*> argv;
      for (auto& s : args) argv.push_back(s.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(board);
    if (sysop == Sysop::Watcher) screen = attach_watcher(console);
    caller_reader = std::thread([this] {
      char buffer[65536];
      while (!stop) {
        pollfd p{caller, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n = recv(caller, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        received += n;
      }
    });
    screen_reader = std::thread([this] {
      char buffer[65536];
      double last = 0;
      while (!stop && screen >= 0) {
        pollfd p{screen, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n = read(screen, buffer, sizeof buffer);
        if (n <= 0) return;
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        double now = mono_s();
        if (now - last > 0.3) {
          std::lock_guard<std::mutex> hold(lock);
          screen_bursts.push_back(static_cast<double>(wall.tv_nsec) * 1e-6);
        }
        last = now;
      }
    });
    // The opening sentence, typed at full speed, is over well within this.
    wait_for_bytes(1, 10);
    usleep(1500000);
  }

  void wait_for_bytes(long at_least, double limit_s) {
    double end = mono_s() + limit_s;
    while (received < at_least && mono_s() < end) usleep(1000);
  }

  void send_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = send(caller, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // Ends the conversation and waits for the program; its exit status.
  int finish() {
    send_all("\r\r\r\rbye\r\r");
    int status = 0;
    double end = mono_s() + 180;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (mono_s() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      usleep(10000);
    }
    stop = true;
    caller_reader.join();
    screen_reader.join();
    close(caller);
    if (screen >= 0) close(screen);
    std::filesystem::remove_all(folder);
    return status;
  }
};

// Letters without a blank or an Enter: every 40 of them the line is wrapped, erased and typed
// anew, which is the dearest echo there is.
std::string letters(std::size_t n) {
  std::string s(n, 'a');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

void BM_CallerTyping20KBps(benchmark::State& state) {
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  const double rate = 20000;
  for (auto _ : state) {
    Door door;
    door.start({});
    double span = seconds();
    double cpu0 = run_time_s(door.pid), t0 = mono_s();
    long echo0 = door.received;
    std::string piece = letters(chunk);
    double next = t0;
    std::size_t sent = 0;
    while (mono_s() - t0 < span) {
      door.send_all(piece);
      sent += chunk;
      next += static_cast<double>(chunk) / rate;
      double wait = next - mono_s();
      if (wait > 0) usleep(static_cast<useconds_t>(wait * 1e6));
    }
    double cpu = run_time_s(door.pid) - cpu0, wall = mono_s() - t0;
    long echoed = door.received - echo0;
    door.finish();
    state.counters["chunk_bytes"] = static_cast<double>(chunk);
    state.counters["typed_KB_per_s"] = static_cast<double>(sent) / wall / 1000;
    state.counters["echo_bytes_per_byte"] = static_cast<double>(echoed) / static_cast<double>(sent);
    state.counters["core_pct"] = 100.0 * cpu / wall;
  }
}
BENCHMARK(BM_CallerTyping20KBps)->Arg(1)->Arg(20)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

// The flood under strace, which counts the program's sends: 64 KiB as fast as the
// program takes it.
void BM_FloodSendsPerEchoedByte(benchmark::State& state) {
  const std::size_t bytes = 64 * 1024;
  for (auto _ : state) {
    char pattern[] = "/tmp/zarn-strace-XXXXXX";
    int fd = mkstemp(pattern);
    close(fd);
    std::string counts = pattern;
    Door door;
    door.start({"strace", "-f", "-qq", "-c", "-e", "trace=sendto,sendmsg,write", "-o", counts});
    double t0 = mono_s();
    std::string flood = letters(bytes);
    for (std::size_t i = 0; i < flood.size(); i += 4096) door.send_all(flood.substr(i, 4096));
    door.finish();
    double wall = mono_s() - t0;
    std::ifstream in(counts);
    double sends = 0, writes = 0;
    for (std::string line; std::getline(in, line);) {
      double pct, secs, usecs, calls;
      char name[64];
      if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %*s %63s", &pct, &secs, &usecs, &calls, name) == 5 ||
          std::sscanf(line.c_str(), "%lf %lf %lf %lf %63s", &pct, &secs, &usecs, &calls, name) == 5) {
        if (std::strcmp(name, "sendto") == 0 || std::strcmp(name, "sendmsg") == 0) sends += calls;
        if (std::strcmp(name, "write") == 0) writes += calls;
      }
    }
    std::remove(counts.c_str());
    if (sends == 0) state.SkipWithError("strace counted no sends (is strace installed?)");
    state.counters["flood_bytes"] = static_cast<double>(bytes);
    state.counters["sends_per_byte"] = sends / static_cast<double>(bytes);
    state.counters["screen_and_log_writes_per_byte"] = writes / static_cast<double>(bytes);
    state.counters["seconds_under_strace"] = wall;
  }
}
BENCHMARK(BM_FloodSendsPerEchoedByte)->Iterations(1)->Unit(benchmark::kSecond);

void BM_KeyToEchoWholeProgram(benchmark::State& state) {
  constexpr int Keys = 300;
  for (auto _ : state) {
    Door door;
    door.start({});
    std::vector<double> latencies;
    for (int i = 0; i < Keys; ++i) {
      usleep(3000 + static_cast<useconds_t>((i * 7919) % 12000));
      long before = door.received;
      char key = static_cast<char>('a' + i % 26);
      double t0 = mono_s();
      door.send_all(std::string(1, key));
      while (door.received == before && mono_s() - t0 < 1) {
      }
      latencies.push_back((mono_s() - t0) * 1e3);
    }
    door.finish();
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
  }
}
BENCHMARK(BM_KeyToEchoWholeProgram)->Iterations(1)->Unit(benchmark::kSecond);

// An idle node: the caller silent, nobody typing. It wakes once a second for the status line's
// clock while the sysop sees it (on the terminal, or attached to the console), and not at all
// while nobody does.
void BM_IdleNode(benchmark::State& state) {
  const Sysop sysop = static_cast<Sysop>(state.range(0));
  state.SetLabel(sysop == Sysop::Terminal ? "sysop at the terminal"
                 : sysop == Sysop::Nobody ? "nobody watching"
                                          : "a console watcher");
  for (auto _ : state) {
    Door door;
    door.start({}, sysop);
    {
      std::lock_guard<std::mutex> hold(door.lock);
      door.screen_bursts.clear();
    }
    double span = seconds();
    long w0 = wake_ups(door.pid);
    double cpu0 = run_time_s(door.pid), t0 = mono_s();
    usleep(static_cast<useconds_t>(span * 1e6));
    long w1 = wake_ups(door.pid);
    double cpu = run_time_s(door.pid) - cpu0, wall = mono_s() - t0;
    std::vector<double> offsets;
    {
      std::lock_guard<std::mutex> hold(door.lock);
      offsets = door.screen_bursts;
    }
    door.finish();
    state.counters["wake_ups_per_s"] = static_cast<double>(w1 - w0) / wall;
    state.counters["core_pct"] = 100.0 * cpu / wall;
    if (sysop != Sysop::Nobody) {
      state.counters["clock_after_second_median_ms"] = percentile(offsets, 0.5);
      state.counters["clock_after_second_max_ms"] = percentile(offsets, 1.0);
    }
    // The goal beside the figure: 0 wake-ups a second with nobody to see the clock, 1 with someone.
    state.counters["goal_wake_ups_per_s"] = sysop == Sysop::Nobody ? 0.0 : 1.0;
  }
}
BENCHMARK(BM_IdleNode)
    ->Arg(static_cast<int>(Sysop::Terminal))
    ->Arg(static_cast<int>(Sysop::Nobody))
    ->Arg(static_cast<int>(Sysop::Watcher))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
