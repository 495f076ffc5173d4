/*
 * Records signals as flags for the program to poll, so that each handler does nothing but one
 * store. The termination note stays set until restore_default_signals(), while an interrupt can be
 * taken and then noted afresh.
 */
#include "platform/signals.h"

#include <signal.h>

namespace zarn {

namespace {

volatile sig_atomic_t termination_note = 0;
volatile sig_atomic_t interrupt_note = 0;
bool installed = false;

void on_termination(int) { termination_note = 1; }
void on_interrupt(int) { interrupt_note = 1; }

void set_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking wait is cut short so that the note is read without delay.
  action.sa_flags = 0;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
  if (installed) return;
  installed = true;
  set_action(SIGHUP, on_termination);
  set_action(SIGTERM, on_termination);
  set_action(SIGINT, on_interrupt);
  set_action(SIGPIPE, SIG_IGN);
}

void restore_default_signals() {
  installed = false;
  set_action(SIGHUP, SIG_DFL);
  set_action(SIGTERM, SIG_DFL);
  set_action(SIGINT, SIG_DFL);
  set_action(SIGPIPE, SIG_DFL);
  // Cleared after the handlers are gone, so a late signal cannot set a note again.
  termination_note = 0;
  interrupt_note = 0;
}

bool termination_signalled() { return termination_note != 0; }

bool interrupt_signalled() { return interrupt_note != 0; }

bool take_interrupt_signal() {
  // Several interrupts before a take count as one.
  if (interrupt_note == 0) return false;
  interrupt_note = 0;
  return true;
}

}  // namespace zarn
