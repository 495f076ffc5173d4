#include "platform/system/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/clock.h"

namespace zarn {

namespace {

volatile sig_atomic_t termination_note = 0;
volatile sig_atomic_t interrupt_note = 0;
bool installed = false;
// A byte written here ends the clock's wait, also one that begins just after the note was taken.
int wake_pipe[2] = {-1, -1};

// Every signal whose default ends the process, but the sysop's interrupt and the crashes: each
// is a request to end the call. The real-time signals (SIGRTMIN to SIGRTMAX) join them.
constexpr int TerminationSignals[] = {SIGHUP,  SIGTERM, SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                      SIGPROF, SIGTRAP, SIGSTKFLT, SIGXCPU, SIGIO,   SIGPWR,  SIGSYS};
constexpr int OtherSignals[] = {SIGINT, SIGPIPE, SIGXFSZ};
// What each signal did before, given back when the program's handling ends: a host that timed
// its work with SIGALRM (a test harness, a fuzzer) keeps its own.
struct sigaction saved_actions[NSIG];
bool saved[NSIG] = {};

constexpr int CrashSignals[] = {SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};
bool crash_handled = false;
constexpr int MaxCrashCleanups = 8;
void (*crash_cleanups[MaxCrashCleanups])() = {};
volatile sig_atomic_t crash_cleanup_count = 0;

template <typename Each>
void for_each_termination_signal(Each each) {
  for (int s : TerminationSignals) each(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
}

void on_termination(int) {
  termination_note = 1;
  wake_waits();
}
void on_interrupt(int) {
  interrupt_note = 1;
  wake_waits();
}

void on_crash(int signal_number, siginfo_t* info, void* context) {
  for (int i = 0; i < crash_cleanup_count; ++i) crash_cleanups[i]();
  // A fault of the program's own goes on to the handler that was there before (a sanitizer's
  // report); one sent from outside ends the program by the signal, as its default would.
  const struct sigaction& previous = saved_actions[signal_number];
  bool sent = info == nullptr || info->si_code <= 0;
  if (!sent && saved[signal_number] && (previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    sigaction(signal_number, &previous, nullptr);
    previous.sa_sigaction(signal_number, info, context);
    return;
  }
  if (!sent && saved[signal_number] && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    sigaction(signal_number, &previous, nullptr);
    previous.sa_handler(signal_number);
    return;
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void set_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking wait is cut short so that the note is read without delay.
  action.sa_flags = 0;
  if (sigaction(signal_number, &action, &saved_actions[signal_number]) == 0) saved[signal_number] = true;
}

void give_back_action(int signal_number) {
  if (!saved[signal_number]) return;
  sigaction(signal_number, &saved_actions[signal_number], nullptr);
  saved[signal_number] = false;
}

}  // namespace

void install_crash_handlers() {
  if (crash_handled) return;
  crash_handled = true;
  // The local time's offset, read now: the stamp written in a handler cannot ask for it.
  note_local_time_offset();
  for (int s : CrashSignals) {
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    // Reset and not blocked: the signal raised again at the end of the handler ends the program.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (sigaction(s, &action, &saved_actions[s]) == 0) saved[s] = true;
  }
}

void add_crash_cleanup(void (*cleanup)()) {
  for (int i = 0; i < crash_cleanup_count; ++i)
    if (crash_cleanups[i] == cleanup) return;
  if (crash_cleanup_count == MaxCrashCleanups) return;
  crash_cleanups[crash_cleanup_count] = cleanup;
  crash_cleanup_count = crash_cleanup_count + 1;
}

void install_signal_handlers() {
  install_crash_handlers();
  if (installed) return;
  installed = true;
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  set_input_descriptor(SignalSlot, wake_pipe[0]);
  for_each_termination_signal([](int s) { set_action(s, on_termination); });
  set_action(SIGINT, on_interrupt);
  set_action(SIGPIPE, SIG_IGN);
  // A log past the file-size limit fails its write instead of ending the program.
  set_action(SIGXFSZ, SIG_IGN);
}

void restore_signals() {
  if (installed) {
    installed = false;
    for_each_termination_signal(give_back_action);
    for (int s : OtherSignals) give_back_action(s);
  }
  if (crash_handled) {
    crash_handled = false;
    for (int s : CrashSignals) give_back_action(s);
  }
  termination_note = 0;
  interrupt_note = 0;
}

bool termination_signalled() { return termination_note != 0; }

bool interrupt_signalled() { return interrupt_note != 0; }

void note_interrupt() { interrupt_note = 1; }

bool take_interrupt_signal() {
  if (interrupt_note == 0) return false;
  interrupt_note = 0;
  return true;
}

void wake_waits() {
  if (wake_pipe[1] < 0) return;
  int saved = errno;
  char byte = 1;
  ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

}  // namespace zarn
