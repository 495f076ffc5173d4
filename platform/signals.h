// Signals from outside the program, turned into notes that the polling reads: a hang-up or a
// request to terminate is the loss of carrier, an interrupt from the sysop's terminal is Esc.
// Writing to a link that is gone never raises a signal; the write fails and the next poll sees it.
#pragma once

namespace zarn {

// Installs the handlers (idempotent). They only take notes; waits that a signal interrupts end
// early, so the note is read at once.
void install_signal_handlers();
// Gives every signal back its default action and forgets the notes (tests).
void restore_default_signals();

// SIGHUP or SIGTERM has arrived.
bool termination_signalled();
// SIGINT has arrived and was not taken yet; taking it clears the note.
bool interrupt_signalled();
bool take_interrupt_signal();

}  // namespace zarn
