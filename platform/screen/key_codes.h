// The keys of the PC's keyboard as the program reads them: an ordinary key is its code, 1 to 255;
// an extended key, one beyond a byte, is the code 0 followed by its scan code. The keyboards here
// give them, the sysop's keys act on them.
#pragma once

#include <cstdint>

namespace zarn {

// Ordinary keys with a meaning of their own.
inline constexpr unsigned char KeyBackspace = 8;
inline constexpr unsigned char KeyEnter = 13;
inline constexpr unsigned char KeyEsc = 27;

namespace scan {

// The scan codes that follow the 0 of an extended key.
enum Code : uint8_t {
  CtrlAt = 3,
  ShiftTab = 15,
  AltQ = 16,
  AltW = 17,
  AltE = 18,
  AltR = 19,
  AltT = 20,
  AltY = 21,
  AltU = 22,
  AltI = 23,
  AltO = 24,
  AltP = 25,
  AltA = 30,
  AltS = 31,
  AltD = 32,
  AltF = 33,
  AltG = 34,
  AltH = 35,
  AltJ = 36,
  AltK = 37,
  AltL = 38,
  AltZ = 44,
  AltX = 45,
  AltC = 46,
  AltV = 47,
  AltB = 48,
  AltN = 49,
  AltM = 50,
  F1 = 59,
  F2 = 60,
  F3 = 61,
  F4 = 62,
  F5 = 63,
  F6 = 64,
  F7 = 65,
  F8 = 66,
  F9 = 67,
  F10 = 68,
  Home = 71,
  Up = 72,
  PageUp = 73,
  Left = 75,
  Right = 77,
  End = 79,
  Down = 80,
  PageDown = 81,
  Insert = 82,
  Delete = 83,
  Alt1 = 120,  // Alt2 to Alt9 follow in order
  Alt0 = 129,
  AltMinus = 130,
  AltEquals = 131,
  F11 = 133,
  F12 = 134,
};

}  // namespace scan

}  // namespace zarn
