// Signals from outside the program, turned into notes that the polling reads: a hang-up, a request
// to terminate and every other signal whose default would end the process (the real-time ones
// too) are the loss of carrier, an interrupt from the sysop's terminal is Esc. Writing to a link that is gone
// never raises a signal; the write fails and the next poll sees it. Neither does a log file that may not
// grow: its write fails and the log says so.
#pragma once

namespace zarn {

// Installs the handlers (idempotent). They only take notes and wake the clock's wait, so the
// note is read at once.
void install_signal_handlers();
// Gives every signal back what it did before install_signal_handlers and forgets the notes
// (tests, and hosts that run the program's code in their own process).
void restore_signals();

// A signal that ends the call has arrived: SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF, SIGTRAP, SIGSTKFLT, SIGXCPU, SIGIO, SIGPWR, SIGSYS or a real-time signal.
bool termination_signalled();
// SIGINT has arrived and was not taken yet; taking it clears the note.
bool interrupt_signalled();
// Notes the sysop's interrupt as SIGINT would: the Esc read where no key handler runs yet (the
// wait for a tcp: caller).
void note_interrupt();
bool take_interrupt_signal();

// Ends the clock's current or next wait; safe inside a signal handler.
void wake_waits();

// A crash (SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV) runs each cleanup added here, inside the
// handler, so each may do only what is safe there (write, tcsetattr, unlink); then the program
// ends by the same signal, so that whoever started it sees the crash. A fault of the program's
// own that a sanitizer watches for is handed on to it after the cleanups.
void add_crash_cleanup(void (*cleanup)());
// Installs the crash handler alone (idempotent); install_signal_handlers does it too.
void install_crash_handlers();

}  // namespace zarn
