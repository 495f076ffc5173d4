#include "platform/screen/local_console.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/screen/keyboard.h"
#include "platform/screen/renderer.h"
#include "platform/screen/transcript.h"
#include "platform/screen/video.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/signals.h"

namespace zarn {

namespace {

bool console_open = false;
bool rendering = false;
int terminal_fd = -1;  // the terminal whose modes were changed
termios saved_modes{};
termios screen_modes{};  // the modes the program runs the terminal in
volatile sig_atomic_t continued_note = 0;

// Ended through the poll by the link's own handlers; these are the fallbacks until they exist.
// A crash gives the terminal back through the crash handler's cleanups.
constexpr int EndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
struct sigaction previous_actions[NSIG];

void restore_modes() {
  if (terminal_fd >= 0) tcsetattr(terminal_fd, TCSAFLUSH, &saved_modes);
}

void on_continue(int);

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// The signals that stop the program: a suspend, and a read or a write of the terminal from the
// background.
constexpr int StopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void on_stop(int signal_number);

// Each stop blocks the others while it is handled, so that setting the terminal's modes from the
// background does not stop the program in the middle of it.
void set_stop_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int s : StopSignals) sigaddset(&action.sa_mask, s);
  sigaction(signal_number, &action, nullptr);
}

// Stopped from outside: the shell gets its terminal back as it was, and the screen comes back
// when the program goes on. Only calls that are safe in a handler.
void on_stop(int signal_number) {
  int saved_errno = errno;
  renderer_emergency_restore();
  if (terminal_fd >= 0) tcsetattr(terminal_fd, TCSANOW, &saved_modes);
  set_handler(signal_number, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal_number);
  // Going on: SIGCONT has come.
  set_stop_handler(signal_number, on_stop);
  on_continue(0);
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  if (terminal_fd >= 0) tcsetattr(terminal_fd, TCSANOW, &screen_modes);
  continued_note = 1;
  wake_waits();
  errno = saved_errno;
}

// The screen drawn anew after a stop, before the program waits again.
void redraw_after_stop(int64_t) {
  if (continued_note == 0) return;
  continued_note = 0;
  if (rendering) renderer_redraw();
}

// With nothing but calls that are safe in a handler.
void restore_in_crash() {
  renderer_emergency_restore();
  restore_modes();
}

void on_fatal_signal(int signal_number, siginfo_t* info, void* context) {
  renderer_emergency_restore();
  restore_modes();
  const struct sigaction& previous = previous_actions[signal_number];
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    sigaction(signal_number, &previous, nullptr);
    previous.sa_sigaction(signal_number, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
    sigaction(signal_number, &previous, nullptr);
    previous.sa_handler(signal_number);
    return;
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void install_signal(int signal_number, bool only_if_default) {
  struct sigaction current {};
  sigaction(signal_number, nullptr, &current);
  bool is_default = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
  if (only_if_default && !is_default) return;
  previous_actions[signal_number] = current;
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// No echo, no line editing, no translation of Enter, no flow control; Ctrl-C still interrupts,
// suspending and quitting through the keyboard do not (they would leave the screen behind).
void set_terminal_modes(int fd) {
  if (tcgetattr(fd, &saved_modes) != 0) return;
  terminal_fd = fd;
  termios modes = saved_modes;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  screen_modes = modes;
  tcsetattr(fd, TCSANOW, &modes);
}

// Standard output after the screen exists goes through it, as DOS text output goes through the
// teletype.
void through_screen(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') video_teletype('\r');
    video_teletype(static_cast<uint8_t>(text[i]));
  }
}

void close_at_exit() { platform_console_close(); }

}  // namespace

void platform_console_open(bool local_mode, bool keyboard_wanted) {
  if (console_open) return;
  console_open = true;
  // With the caller on standard input and output the sysop's console is standard error, as a
  // transcript, and there is no keyboard: standard input is the caller's.
  int out_fd = console_descriptor();
  bool own_output = out_fd == STDOUT_FILENO;
  bool input_terminal = own_output && isatty(STDIN_FILENO);
  bool output_terminal = own_output && isatty(STDOUT_FILENO);

  if (input_terminal) set_terminal_modes(STDIN_FILENO);
  else if (output_terminal) set_terminal_modes(STDOUT_FILENO);
  if (terminal_fd >= 0) {
    install_crash_handlers();
    add_crash_cleanup(restore_in_crash);
    for (int s : EndingSignals) install_signal(s, true);
    // A stop the program was started to ignore stays ignored.
    for (int stop : StopSignals) {
      struct sigaction current {};
      if (sigaction(stop, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
          current.sa_handler == SIG_IGN)
        continue;
      set_stop_handler(stop, on_stop);
    }
    set_handler(SIGCONT, on_continue);
    add_wait_hook(redraw_after_stop);
  }

  std::string typeahead;
  if (output_terminal) {
    int query_fd = input_terminal ? STDIN_FILENO : STDOUT_FILENO;
    rendering = renderer_open(STDOUT_FILENO, query_fd, typeahead);
    if (!rendering) {
      const char* type = std::getenv("TERM");
      std::string warning = std::string("zarn: cannot drive the terminal (TERM=") + (type ? type : "") +
                            "); the screen is shown as a plain transcript\n";
      write_all(STDERR_FILENO, warning.data(), warning.size());
    }
  }
  if (!rendering && out_fd >= 0) transcript_open(out_fd);
  set_stdout_sink(through_screen);

  if (keyboard_wanted && own_output && (input_terminal || local_mode)) {
    DescriptorKeyboardOptions options;
    options.terminal = input_terminal;
    if (input_terminal) {
      options.typeahead = typeahead;
      if (rendering) options.sequences = renderer_key_sequences();
    }
    set_keyboard(open_descriptor_keyboard(STDIN_FILENO, options));
  }
  add_exit_cleanup(close_at_exit);
  std::atexit(close_at_exit);
}

void platform_console_close() {
  if (!console_open) return;
  console_open = false;
  close_descriptor_keyboard();
  set_stdout_sink(nullptr);
  if (rendering) renderer_close();
  else transcript_close();
  rendering = false;
  restore_modes();
  terminal_fd = -1;
  for (int stop : StopSignals) {
    struct sigaction current {};
    if (sigaction(stop, nullptr, &current) == 0 && current.sa_handler == on_stop) set_handler(stop, SIG_DFL);
  }
  set_handler(SIGCONT, SIG_DFL);
}

bool platform_console_rendering() { return rendering; }

}  // namespace zarn
