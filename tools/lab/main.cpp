/*
 * Picks a subcommand by the first argument, passes it the arguments behind that, and returns its
 * result as the exit code. A subcommand needs at least one argument of its own. Whatever fits none
 * of them gets the usage text on standard error and exit code 2.
 */
#include <cstdio>
#include <cstring>

#include "tools/lab/lab.h"

namespace {

// Written by hand and not drawn from the subcommands, so a changed option or exit code has to be
// changed here too.
const char* const Usage =
    "Usage: zarn-lab check FILE\n"
    "         Parses a language file as Zarn does and reports every fault and trap in it, each\n"
    "         with a hint at its likely cause. Exit code 0 clean, 1 warnings only, 2 faults.\n"
    "       zarn-lab chat FILE [--seed N] [--names USER,SYSOP,BOARD]\n"
    "         Answers each line of standard input as Zarn would, at once.\n"
    "       zarn-lab attach PATH | --dir DIR [NAME]\n"
    "         Shows a running copy's screen and types as its sysop (Ctrl-] detaches);\n"
    "         with --dir alone, lists the consoles that answer in DIR.\n"
    "       zarn-lab explain FILE [--json] [LINE...]\n"
    "         For each caller line (or line of standard input): the keywords that can win the\n"
    "         scan with their exact chances and replies, or the fall to the random replies, and\n"
    "         the keywords in the line that cannot win there, with the reason.\n"
    "       zarn-lab coverage FILE [INPUT...] [--seed N] [--json] [--transcript] [--by-keyword]\n"
    "                         [--unmatched]\n"
    "         Replays caller lines (plain text, a line each, or a Zarn.Log) and reports which\n"
    "         sets answered them, what fell through to the random replies, and the replies that\n"
    "         read badly; --by-keyword, the lines each keyword takes; --unmatched, the keywords\n"
    "         that never matched. Exit code 0 clean, 1 such replies found, 2 faults.\n"
    "       zarn-lab --help\n"
    "A FILE that is not found as given, named without a slash, is looked for where zarn looks:\n"
    "in share/zarn/ beside the bin/ folder that zarn-lab stands in (/usr/share/zarn/Zarn.Lng).\n";

}  // namespace

int main(int argc, char** argv) {
  // Help counts only when it stands alone, and goes to standard output with code 0, as it was
  // asked for.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(Usage, stdout);
    return 0;
  }
  // With the program's name and the subcommand dropped, run_check finds FILE at argv[0]. "zarn-lab
  // check" alone has argc 2 and falls through to the usage text.
  if (argc >= 3 && std::strcmp(argv[1], "check") == 0) return zarn::lab::run_check(argc - 2, argv + 2);
  if (argc >= 3 && std::strcmp(argv[1], "chat") == 0) return zarn::lab::run_chat(argc - 2, argv + 2);
  if (argc >= 3 && std::strcmp(argv[1], "explain") == 0) return zarn::lab::run_explain(argc - 2, argv + 2);
  if (argc >= 3 && std::strcmp(argv[1], "coverage") == 0) return zarn::lab::run_coverage(argc - 2, argv + 2);
  if (argc >= 3 && std::strcmp(argv[1], "attach") == 0) return zarn::lab::run_attach(argc - 2, argv + 2);
  std::fputs(Usage, stderr);
  return 2;
}
