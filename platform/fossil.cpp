#include "platform/fossil.h"

namespace zarn {

namespace {

// Stands in until the configured backends exist: no port answers.
class AbsentDriver final : public FossilDriver {
 public:
  uint16_t initialise(int) override { return 0; }
  void deinitialise(int) override {}
  void set_parameters(int, uint8_t) override {}
  void transmit(int, uint8_t) override {}
  uint8_t receive(int) override { return 0; }
  uint16_t status(int) override { return 0; }
};

AbsentDriver absent_driver;
FossilDriver* current_driver = &absent_driver;

}  // namespace

FossilDriver& fossil() { return *current_driver; }

void set_fossil(FossilDriver* replacement) { current_driver = replacement ? replacement : &absent_driver; }

}  // namespace zarn
