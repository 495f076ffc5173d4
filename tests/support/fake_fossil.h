// A serial driver for tests: records what is sent, delivers what the test queues.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/fossil.h"

namespace zarn::testing {

class FakeFossil final : public FossilDriver {
 public:
  FakeFossil() { set_fossil(this); }
  ~FakeFossil() override { set_fossil(nullptr); }

  uint16_t initialise(int) override {
    ++initialised;
    return present ? FossilSignature : 0;
  }
  void deinitialise(int) override { ++deinitialised; }
  void set_parameters(int, uint8_t parameters) override { parameter_bytes += static_cast<char>(parameters); }
  void transmit(int, uint8_t ch) override { sent += static_cast<char>(ch); }
  uint8_t receive(int) override {
    if (incoming.empty()) return 0;
    uint8_t ch = static_cast<uint8_t>(incoming.front());
    incoming.pop_front();
    return ch;
  }
  uint16_t status(int) override {
    return static_cast<uint16_t>((incoming.empty() ? 0 : StatusDataReady) | (carrier ? StatusCarrier : 0));
  }

  void queue(const std::string& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }

  bool present = true;
  bool carrier = true;
  int initialised = 0;
  int deinitialised = 0;
  std::string parameter_bytes;
  std::string sent;
  std::deque<char> incoming;
};

}  // namespace zarn::testing
