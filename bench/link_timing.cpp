// The link's use of time, side by side: processor time while waiting for the caller over tcp
// against `sleep`, the error of pause_ms, and the time from a caller's key to its echo.
// ZARN_BENCH_WAIT_S sets the length of the wait (default 20 seconds).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "common/settings.h"
#include "platform/link/fossil.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/renderer.h"
#include "terminal/link.h"
#include "terminal/local_screen.h"
#include "tests/support/loopback.h"

namespace {

using namespace zarn;

using zarn::bench::percentile;

double now_s() { return zarn::bench::monotonic_s(); }
double process_cpu_s() { return zarn::bench::seconds_on(CLOCK_PROCESS_CPUTIME_ID); }
double wait_seconds() { return zarn::bench::seconds_from_environment("ZARN_BENCH_WAIT_S", 20.0); }

// Opens port 0 as a tcp link and connects a caller to it; returns the caller's socket.
int open_tcp_caller() {
  int port = zarn::testing::free_tcp_port();
  setenv("ZARN_COM1", ("tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
  settings.port = 0;
  int caller = -1;
  std::thread dial([&] { caller = zarn::testing::dial_loopback(port, 2000, std::chrono::milliseconds(5)); });
  fossil().initialise(0);
  dial.join();
  int on = 1;
  setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The program's offers, so that they do not count as an echo later.
  usleep(20000);
  char drain[64];
  while (recv(caller, drain, sizeof drain, MSG_DONTWAIT) > 0) {
  }
  return caller;
}

void close_tcp_caller(int caller) {
  close(caller);
  close_all_ports();
  settings.port = -1;
}

// The sysop's console as the program has it on a terminal: the screen drawn on a pseudo
// terminal, its keyboard read from there, the status line in place. A child process plays the
// terminal and reads what is drawn, so that its work is not counted as the program's.
struct SysopConsole {
  int terminal = -1;
  pid_t reader = -1;
};

SysopConsole open_sysop_console() {
  SysopConsole console;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return console;
  console.terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  console.reader = fork();
  if (console.reader == 0) {
    close(console.terminal);
    char drawn[4096];
    while (read(master, drawn, sizeof drawn) > 0) {
    }
    _exit(0);
  }
  close(master);
  if (!getenv("TERM")) setenv("TERM", "xterm", 1);
  std::string typeahead;
  if (!renderer_open(console.terminal, -1, typeahead)) return console;
  DescriptorKeyboardOptions options;
  options.terminal = true;
  options.sequences = renderer_key_sequences();
  set_keyboard(open_descriptor_keyboard(console.terminal, options));
  setup_status_row();
  return console;
}

void close_sysop_console(SysopConsole& console) {
  clear_status_row();
  close_descriptor_keyboard();
  renderer_close();
  if (console.terminal >= 0) close(console.terminal);
  if (console.reader > 0) waitpid(console.reader, nullptr, 0);
}

void BM_WaitingForTheCallerOverTcp(benchmark::State& state) {
  double seconds = wait_seconds();
  for (auto _ : state) {
    SysopConsole console = open_sysop_console();
    if (console.terminal < 0) {
      state.SkipWithError("no pseudo terminal for the sysop's screen");
      return;
    }
    int caller = open_tcp_caller();
    double cpu0 = process_cpu_s(), wall0 = now_s();
    double passes = 0;
    while (now_s() - wall0 < seconds && !link_ready()) {
      poll();
      ++passes;
    }
    double cpu = process_cpu_s() - cpu0, wall = now_s() - wall0;
    close_tcp_caller(caller);
    close_sysop_console(console);

    // The same wait by the sleep program, measured from its own usage.
    pid_t child = fork();
    if (child == 0) {
      std::string s = std::to_string(seconds);
      execlp("sleep", "sleep", s.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    double sleep0 = now_s();
    wait4(child, &status, 0, &usage);
    double sleep_wall = now_s() - sleep0;
    double sleep_cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;

    // The floor under any wait that wakes every 10 ms on this machine: the bare timed waits.
    double floor0 = process_cpu_s(), floor_wall0 = now_s();
    for (int i = 0; i < 200; ++i) {
      timespec slice{0, 10000000};
      ppoll(nullptr, 0, &slice, nullptr);
    }
    state.counters["bare_10ms_waits_core_pct"] = 100.0 * (process_cpu_s() - floor0) / (now_s() - floor_wall0);
    state.counters["wait_s"] = wall;
    state.counters["passes_per_s"] = passes / wall;
    state.counters["zarn_cpu_ms"] = cpu * 1e3;
    state.counters["zarn_core_pct"] = 100.0 * cpu / wall;
    state.counters["sleep_cpu_ms"] = sleep_cpu * 1e3;
    state.counters["sleep_core_pct"] = 100.0 * sleep_cpu / sleep_wall;
  }
}
BENCHMARK(BM_WaitingForTheCallerOverTcp)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PauseError(benchmark::State& state) {
  settings.port = -1;
  std::vector<int> requests;
  for (int i = 0; i < 200; ++i) requests.push_back(10);
  for (int k = 0; k < 8; ++k)
    for (int ms : {13, 17, 25, 40, 60, 100, 150, 250, 500}) requests.push_back(ms);
  for (auto _ : state) {
    std::vector<double> errors;
    for (int ms : requests) {
      double t0 = now_s();
      pause_ms(ms);
      errors.push_back(std::abs((now_s() - t0) * 1e3 - ms));
    }
    state.counters["samples"] = static_cast<double>(errors.size());
    state.counters["median_error_ms"] = percentile(errors, 0.5);
    state.counters["p99_error_ms"] = percentile(errors, 0.99);
    state.counters["max_error_ms"] = percentile(errors, 1.0);
  }
}
BENCHMARK(BM_PauseError)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeyToEcho(benchmark::State& state) {
  constexpr int Keys = 300;
  for (auto _ : state) {
    int caller = open_tcp_caller();
    std::vector<double> latencies;
    std::thread typist([&] {
      for (int i = 0; i < Keys; ++i) {
        usleep(2000 + static_cast<useconds_t>((i * 7919) % 13000));  // the program is waiting meanwhile
        char key = static_cast<char>('a' + i % 26), echo = 0;
        double t0 = now_s();
        send(caller, &key, 1, 0);
        if (recv(caller, &echo, 1, 0) != 1) break;
        latencies.push_back((now_s() - t0) * 1e3);
      }
    });
    for (int i = 0; i < Keys; ++i) {
      while (!link_ready()) poll();
      link_send_char(link_read());
    }
    pause_ms(10);  // the last echo goes out with a wait, as all output to the caller does
    typist.join();
    close_tcp_caller(caller);
    state.counters["keys"] = static_cast<double>(latencies.size());
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
  }
}
BENCHMARK(BM_KeyToEcho)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
