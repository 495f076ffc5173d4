// The drop file a board writes for a door: DOOR32.SYS, DOOR.SYS or DORINFOn.DEF, with the
// caller's link, names, terminal, time left and node.
#pragma once

#include <cstdint>
#include <string>

#include "common/settings.h"

namespace zarn {

enum class DropKind { Door32, DoorSys, DorInfo };

struct DropFile {
  DropKind kind = DropKind::Door32;
  int16_t port = -1;   // -1 local mode, 0 to 7 COM1 to COM8
  char link[32] = "";  // DOOR32's descriptor as ZARN_COMn would name it ("fd:5"); empty: ZARN_COMn
  char user_name[NameSize] = "";
  char sysop_name[NameSize] = "";
  char board_name[NameSize] = "";
  int16_t graphics_mode = -1;  // -1: the file does not say
  int32_t seconds_left = 0;    // 0: the file does not say
  int16_t node_number = -1;
};

// Tells the kind by the file's name (any case), else by its shape, and reads the fields Zarn uses.
// False with a message naming the file and the line in error.
bool parse_drop_file(const char* path, const std::string& text, DropFile& drop, std::string& error);
// Reads the file at path and parses it.
bool read_drop_file(const char* path, DropFile& drop, std::string& error);
// Puts what the drop file says into the settings; the command line is read over them afterwards.
void apply_drop_file(const DropFile& drop, Settings& s);

}  // namespace zarn
