// The program's state put back: after a whole call and reset_program_state(), every byte of every
// global that the program's library defines above the platform layer is as it was when the
// program started. The globals are found from the library's symbol table (nm) and this program's
// own, so a piece of state added later is held to its reset without a list to keep.
#include "startup/program_state.h"

#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/conversation_world.h"

namespace zarn {
namespace {

// A symbol of libzarn_core.a, with the source file whose object defines or uses it.
struct LibrarySymbol {
  std::string file;  // "call_limits.cpp"
  char type;         // as nm gives it: b, d (local) and B, D (global) are data that can change
  std::string name;  // mangled
};

const std::vector<LibrarySymbol>& library_symbols() {
  static const std::vector<LibrarySymbol> symbols = [] {
    std::vector<LibrarySymbol> found;
    FILE* nm = popen("nm -A " ZARN_BINARY_DIR "/libzarn_core.a", "r");
    if (!nm) return found;
    char line[4096];
    while (std::fgets(line, sizeof line, nm)) {
      // archive:member.cpp.o:value type name, the value blank for a symbol used
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      const std::size_t member_end = text.find(".o:");
      const std::size_t type_at = text.rfind(' ');
      if (member_end == std::string::npos || type_at == std::string::npos || type_at < 2) continue;
      const std::size_t member_start = text.rfind(':', member_end) + 1;
      found.push_back({text.substr(member_start, member_end - member_start), text[type_at - 1],
                       text.substr(type_at + 1)});
    }
    pclose(nm);
    return found;
  }();
  return symbols;
}

bool is_data(const LibrarySymbol& s) {
  return std::strchr("bBdD", s.type) != nullptr && s.name.rfind("__odr_asan", 0) != 0;
}

struct Piece {
  std::string file;
  std::string name;
  const unsigned char* at;
  std::size_t size;
};

// The library's data in this program's memory, from its own symbol table, where a local symbol
// stands under the file it came from. Data that only the loader writes (.data.rel.ro) is left out.
std::vector<Piece> find_program_state() {
  std::map<std::pair<std::string, std::string>, std::string> wanted;  // (local's file, name) -> file
  for (const LibrarySymbol& s : library_symbols())
    if (is_data(s)) wanted[{s.type == 'b' || s.type == 'd' ? s.file : "", s.name}] = s.file;
  std::ifstream in("/proc/self/exe", std::ios::binary | std::ios::ate);
  std::vector<char> image(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(image.data(), static_cast<std::streamsize>(image.size()));
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
  const char* section_names = image.data() + sections[header->e_shstrndx].sh_offset;
  std::vector<std::pair<Piece, uint64_t>> found;  // with the symbol's value
  for (int s = 0; s < header->e_shnum; ++s) {
    if (sections[s].sh_type != SHT_SYMTAB) continue;
    const char* names = image.data() + sections[sections[s].sh_link].sh_offset;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[s].sh_offset);
    std::string file;
    for (std::size_t i = 0; i < sections[s].sh_size / sizeof(Elf64_Sym); ++i) {
      const Elf64_Sym& symbol = symbols[i];
      if (ELF64_ST_TYPE(symbol.st_info) == STT_FILE) file = names + symbol.st_name;
      if (ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT || symbol.st_size == 0 ||
          symbol.st_shndx >= header->e_shnum ||
          std::strcmp(section_names + sections[symbol.st_shndx].sh_name, ".data.rel.ro") == 0)
        continue;
      const std::string name = names + symbol.st_name;
      const bool local = ELF64_ST_BIND(symbol.st_info) == STB_LOCAL;
      auto it = wanted.find({local ? file : "", name});
      if (it != wanted.end())
        found.push_back({Piece{it->second, name, nullptr, symbol.st_size}, symbol.st_value});
    }
  }
  // Where the program was loaded: a global of known address against its place in the table.
  intptr_t bias = 0;
  for (const auto& [piece, value] : found)
    if (piece.name == "_ZN4zarn8settingsE")
      bias = reinterpret_cast<intptr_t>(&settings) - static_cast<intptr_t>(value);
  std::vector<Piece> pieces;
  for (auto [piece, value] : found) {
    piece.at = reinterpret_cast<const unsigned char*>(bias + static_cast<intptr_t>(value));
    pieces.push_back(piece);
  }
  return pieces;
}

// Found once: the places do not move while the program runs.
const std::vector<Piece>& program_state_pieces() {
  static const std::vector<Piece> pieces = find_program_state();
  return pieces;
}

// Read around the sanitizer: the bytes are the program's own, whatever it marked them as.
__attribute__((no_sanitize("address"))) std::string bytes_of(const Piece& piece) {
  std::string bytes(piece.size, '\0');
  for (std::size_t i = 0; i < piece.size; ++i) bytes[i] = static_cast<char>(piece.at[i]);
  return bytes;
}

std::string readable(const std::string& symbol) {
  int status = 0;
  char* name = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  std::string text = status == 0 ? name : symbol;
  std::free(name);
  return text;
}

// The program's state as it started, by file and name: taken before the first test runs.
std::map<std::pair<std::string, std::string>, std::string>& at_start() {
  static std::map<std::pair<std::string, std::string>, std::string> state;
  return state;
}

// Taken only in a process that runs these tests: ctest gives every test a process of its own,
// and finding the globals costs a read of the whole program.
bool these_tests_run() {
  const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < tests.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *tests.GetTestSuite(s);
    if (std::strcmp(suite.name(), "ProgramState") != 0) continue;
    for (int t = 0; t < suite.total_test_count(); ++t)
      if (suite.GetTestInfo(t)->should_run()) return true;
  }
  return false;
}

class ProgramStart : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!these_tests_run()) return;
    for (const Piece& piece : program_state_pieces()) at_start()[{piece.file, piece.name}] = bytes_of(piece);
  }
};
const auto* const program_start = ::testing::AddGlobalTestEnvironment(new ProgramStart);

// The globals whose bytes are not as they were at the start, by name.
std::vector<std::string> changed_state() {
  std::vector<std::string> changed;
  for (const Piece& piece : program_state_pieces())
    if (at_start().at({piece.file, piece.name}) != bytes_of(piece)) changed.push_back(readable(piece.name));
  std::sort(changed.begin(), changed.end());
  return changed;
}

// A call that touches every part: the log, a reply with an echo, real chat with the sysop's keys,
// a time limit, the status line, the read-back of the language file; and behind it a log left
// open with a key not yet on the disk, as a test of the log may leave it.
void run_whole_call() {
  testing::ConversationWorld world(testing::small_language);
  settings.time_limit_seconds = 3600;
  copy_text(settings.jam_sentence, NameSize, "Hello @U.");
  world.link.queue_at_ms(1000, "I feel lost. I said\r\r");
  world.keys.press_alt_c(30000);
  world.keys.type("hi", 31000);
  world.keys.press_esc(32000);
  world.link.queue_at_ms(31500, "ok\r");
  world.link.queue_at_ms(60000, "bye\r\r");
  ASSERT_EQ(world.run(), 0);
  open_log();
  log_write_char('k');
}

TEST(ProgramState, TheStateFoundIsTheLibrarysData) {
  std::set<std::string> names;
  for (const Piece& piece : program_state_pieces()) names.insert(readable(piece.name));
  for (const char* name : {"zarn::settings", "zarn::pending_key", "zarn::(anonymous namespace)::shown_status",
                           "zarn::(anonymous namespace)::unsynced_since_us"})
    EXPECT_TRUE(names.count(name)) << name;
}

TEST(ProgramState, AResetAfterAWholeCallLeavesTheStateAsTheProgramStarted) {
  run_whole_call();
  reset_program_state();
  EXPECT_EQ(changed_state(), std::vector<std::string>{});
}

TEST(ProgramState, StateLeftBehindIsNamed) {
  pending_key = 'x';
  settings.port = 3;
  EXPECT_EQ(changed_state(), (std::vector<std::string>{"zarn::pending_key", "zarn::settings"}));
  reset_program_state();
  EXPECT_EQ(changed_state(), std::vector<std::string>{});
}

// Each source of the library that holds state defines its reset beside it, a function named
// *_reset(), and reset_program_state() calls every one; a unit that is given state later and no
// reset, or a reset that the program's reset leaves out, is named here.
TEST(ProgramState, EachUnitWithStateHasAResetThatTheProgramsResetCalls) {
  std::set<std::string> with_state;
  for (const Piece& piece : program_state_pieces()) with_state.insert(piece.file);
  std::map<std::string, std::vector<std::string>> resets;  // file -> the resets it defines
  std::set<std::string> called;
  for (const LibrarySymbol& s : library_symbols()) {
    const bool reset = s.name.size() > 8 && s.name.compare(s.name.size() - 8, 8, "_resetEv") == 0;
    if (reset && s.type == 'T') resets[s.file].push_back(s.name);
    if (reset && s.type == 'U' && s.file == "program_state.cpp") called.insert(s.name);
  }
  EXPECT_GE(with_state.size(), 10u);
  for (const std::string& file : with_state)
    EXPECT_FALSE(resets[file].empty()) << file << " has no *_reset()";
  for (const auto& [file, names] : resets)
    for (const std::string& name : names)
      EXPECT_TRUE(called.count(name))
          << readable(name) << " (" << file << ") is not in reset_program_state()";
}

}  // namespace
}  // namespace zarn
