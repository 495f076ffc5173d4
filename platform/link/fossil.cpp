#include "platform/link/fossil.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/link/link_endpoint.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"

namespace zarn {

namespace {

constexpr int PortCount = 8;

// What the line is given at the end: a caller who takes nothing for this long gets no more.
constexpr int64_t DrainQuietUs = 250000;

std::unique_ptr<LinkEndpoint> ports[PortCount];
// What is sent to a port before it is opened (the colour codes of the notices that come first),
// kept as a resident driver would and sent when it opens.
std::string before_open[PortCount];
constexpr std::size_t BeforeOpenLimit = 1024;
bool cleanup_registered = false;
std::string last_port_error;
std::string overrides[PortCount];  // set by a drop file; empty: the environment decides
ListenNotice listen_notice = nullptr;

LinkEndpoint* endpoint(int port) { return port >= 0 && port < PortCount ? ports[port].get() : nullptr; }

// Before the program waits, the output buffers go out as far as the lines take them; the wait
// watches for room on a line that takes no more.
void send_before_waiting(int64_t) {
  int waiting = -1;
  for (auto& link : ports) {
    if (!link) continue;
    endpoint_flush(*link);
    if (!link->gone && !link->codec.wire.empty())
      waiting = link->writer_fd >= 0 ? link->writer_fd : link->out_fd;
  }
  set_output_descriptor(waiting);
}

// Every way out gives the terminals back, also the ones the program never closed, and the
// callers what the program had said to them.
void restore_terminals() {
  cleanup_registered = false;
  // The drain is a wait like any other: the sysop's screen goes out first.
  run_wait_hooks(INT64_MAX);  // a wait with no known end
  set_output_descriptor(-1);
  for (auto& link : ports)
    if (link) {
      endpoint_drain(*link, DrainQuietUs);
      endpoint_restore_terminal(*link);
    }
}

std::string variable_name(int port) { return "ZARN_COM" + std::to_string(port + 1); }

std::string configuration(int port) {
  if (port >= 0 && port < PortCount && !overrides[port].empty()) return overrides[port];
  const char* value = std::getenv(variable_name(port).c_str());
  if (value) return value;
  return "/dev/ttyS" + std::to_string(port);
}

bool take_suffix(std::string& text, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  if (text.size() < n || text.compare(text.size() - n, n, suffix) != 0) return false;
  text.erase(text.size() - n);
  return true;
}

// The descriptor of an "fd:N" form; -1 with the reason when it names none, -2 for another form.
int descriptor_of(const std::string& value, std::string& error) {
  if (value.rfind("fd:", 0) != 0) return -2;
  const char* digits = value.c_str() + 3;
  char* end = nullptr;
  long fd = std::strtol(digits, &end, 10);
  if (*digits == '\0' || *end != '\0' || fd < 0 || fd > 65535) {
    error = "\"" + value + "\" does not name a descriptor";
    return -1;
  }
  return static_cast<int>(fd);
}

std::unique_ptr<LinkEndpoint> open_configured(std::string value, std::string& error) {
  bool negotiate = take_suffix(value, ",negotiate");
  bool telnet = !take_suffix(value, ",raw");
  if (!value.empty() && value[0] == '/') return open_serial_device(value.c_str(), error);
  if (value == "stdio") return open_standard_io(error);
  int fd = descriptor_of(value, error);
  if (fd == -1) return nullptr;
  if (fd >= 0) return open_descriptor(fd, telnet, negotiate, error);
  if (value.rfind("tcp:", 0) == 0) return open_tcp_listener(value.c_str() + 4, telnet, error);
  error = "\"" + value + "\" is none of /device, fd:N, tcp:HOST:PORT, stdio";
  return nullptr;
}

void note_port_error(int port, const std::string& error) {
  last_port_error = "zarn: COM" + std::to_string(port + 1) + " (" + variable_name(port) + "=" +
                    configuration(port) + "): " + error + "\n";
  // Not when standard error is the caller's line as well (a stdio door on one terminal), nor
  // where the sysop's screen is drawn, which shows it in its own place.
  const int console = console_descriptor();
  if (console >= 0 && console != STDERR_FILENO && !same_open_file(STDERR_FILENO, console)) {
    ssize_t ignored = ::write(STDERR_FILENO, last_port_error.data(), last_port_error.size());
    (void)ignored;
  }
}

class ConfiguredDriver final : public FossilDriver {
 public:
  uint16_t initialise(int port) override {
    if (port < 0 || port >= PortCount) return 0;
    if (!ports[port]) {
      std::string error;
      bool charset_ok = true;
      bool utf8 = charset_from_environment(charset_ok);
      std::unique_ptr<LinkEndpoint> link;
      if (charset_ok) link = open_configured(configuration(port), error);
      else error = std::string("ZARN_CHARSET=") + std::getenv("ZARN_CHARSET") + " is neither utf-8 nor cp437";
      if (link) link->utf8 = utf8;
      if (!link) {
        note_port_error(port, error);
        return 0;
      }
      last_port_error.clear();
      ports[port] = std::move(link);
      add_wait_hook(send_before_waiting);
      if (!cleanup_registered) {
        cleanup_registered = true;
        add_exit_cleanup(restore_terminals);
      }
    }
    set_input_descriptor(LinkSlot, ports[port]->in_fd);
    if (!before_open[port].empty()) {
      for (char ch : before_open[port]) endpoint_transmit(*ports[port], static_cast<uint8_t>(ch));
      before_open[port].clear();
      endpoint_flush(*ports[port]);
    }
    return FossilSignature;
  }

  void deinitialise(int port) override {
    LinkEndpoint* link = endpoint(port);
    if (!link) return;
    run_wait_hooks(INT64_MAX);
    set_input_descriptor(LinkSlot, -1);
    set_output_descriptor(-1);
    endpoint_drain(*link, DrainQuietUs);
    endpoint_close(*link);
    ports[port].reset();
  }

  void set_parameters(int port, uint8_t parameters) override {
    if (LinkEndpoint* link = endpoint(port)) endpoint_set_parameters(*link, parameters);
  }

  void transmit(int port, uint8_t ch) override {
    if (LinkEndpoint* link = endpoint(port)) endpoint_transmit(*link, ch);
    else if (port >= 0 && port < PortCount && before_open[port].size() < BeforeOpenLimit)
      before_open[port] += static_cast<char>(ch);
  }

  uint8_t receive(int port) override {
    LinkEndpoint* link = endpoint(port);
    return link ? endpoint_receive(*link) : 0;
  }

  uint16_t status(int port) override {
    LinkEndpoint* link = endpoint(port);
    return link ? endpoint_status(*link) : 0;
  }

  uint16_t output_free(int port) override {
    LinkEndpoint* link = endpoint(port);
    if (!link) return 0xFFFF;
    std::size_t free = endpoint_output_free(*link);
    return static_cast<uint16_t>(free > 0xFFFF ? 0xFFFF : free);
  }

  int64_t wake_due_us(int port) override {
    LinkEndpoint* link = endpoint(port);
    return link ? endpoint_wake_due_us(*link) : INT64_MAX;
  }
};

ConfiguredDriver configured_driver;
FossilDriver* current_driver = &configured_driver;

}  // namespace

FossilDriver& fossil() { return *current_driver; }

void set_fossil(FossilDriver* replacement) {
  current_driver = replacement ? replacement : &configured_driver;
}

void announce_listening(const char* address, ListenStage stage) {
  if (listen_notice) listen_notice(address, static_cast<int>(stage));
}

void set_port_configuration(int port, const char* value) {
  if (port >= 0 && port < PortCount) overrides[port] = value ? value : "";
}

std::string port_configuration(int port) { return port >= 0 && port < PortCount ? configuration(port) : ""; }

const std::string& port_error() { return last_port_error; }

bool port_descriptor_usable(int port) {
  if (port < 0 || port >= PortCount || ports[port]) return true;
  std::string value = configuration(port);
  take_suffix(value, ",negotiate");
  take_suffix(value, ",raw");
  std::string error;
  int fd = descriptor_of(value, error);
  if (fd >= 0) error = descriptor_fault(fd);
  if (error.empty()) return true;
  note_port_error(port, error);
  return false;
}

void set_listen_notice(ListenNotice notice) { listen_notice = notice; }

bool port_uses_standard_io(int port) {
  if (port < 0 || port >= PortCount) return false;
  std::string value = configuration(port);
  take_suffix(value, ",raw");
  return value == "stdio";
}

bool port_polls_carrier(int port) {
  LinkEndpoint* link = endpoint(port);
  return link && link->modem_lines;
}

void close_all_ports() {
  for (int port = 0; port < PortCount; ++port) {
    configured_driver.deinitialise(port);
    overrides[port].clear();
    before_open[port].clear();
  }
}

}  // namespace zarn
