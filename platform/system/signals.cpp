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

constexpr int TerminationSignals[] = {SIGHUP,  SIGTERM, SIGQUIT,   SIGUSR1,
                                      SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
constexpr int OtherSignals[] = {SIGINT, SIGPIPE, SIGXFSZ};
constexpr int SignalCount = sizeof TerminationSignals / sizeof(int) + sizeof OtherSignals / sizeof(int);
// What each signal did before, given back when the program's handling ends: a host that timed
// its work with SIGALRM (a test harness, a fuzzer) keeps its own.
struct sigaction saved_actions[SignalCount];

void on_termination(int) {
  termination_note = 1;
  wake_waits();
}
void on_interrupt(int) {
  interrupt_note = 1;
  wake_waits();
}

int index_of(int signal_number) {
  int i = 0;
  for (int s : TerminationSignals) {
    if (s == signal_number) return i;
    ++i;
  }
  for (int s : OtherSignals) {
    if (s == signal_number) return i;
    ++i;
  }
  return -1;
}

void set_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking wait is cut short so that the note is read without delay.
  action.sa_flags = 0;
  sigaction(signal_number, &action, &saved_actions[index_of(signal_number)]);
}

void give_back_action(int signal_number) {
  sigaction(signal_number, &saved_actions[index_of(signal_number)], nullptr);
}

}  // namespace

void install_signal_handlers() {
  if (installed) return;
  installed = true;
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  set_input_descriptor(SignalSlot, wake_pipe[0]);
  for (int s : TerminationSignals) set_action(s, on_termination);
  set_action(SIGINT, on_interrupt);
  set_action(SIGPIPE, SIG_IGN);
  // A log past the file-size limit fails its write instead of ending the program.
  set_action(SIGXFSZ, SIG_IGN);
}

void restore_signals() {
  if (installed) {
    installed = false;
    for (int s : TerminationSignals) give_back_action(s);
    for (int s : OtherSignals) give_back_action(s);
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
