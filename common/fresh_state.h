// The resets of the units that hold state: a unit puts its state back as the program started
// with it, so that one program can follow another in a process (tests, fuzz targets, benchmarks).
#pragma once

#include <new>

namespace zarn {

// Makes state anew in its place, value-initialised: its fields as their initialisers give them
// and the padding between them zero, byte for byte the state of a program that has just started.
template <typename State>
void renew(State& state) {
  state.~State();
  ::new (static_cast<void*>(&state)) State();
}

}  // namespace zarn
