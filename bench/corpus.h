// The caller lines that the benchmarks replay, from the corpus shared beside the project.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace zarn::bench {

// The corpus sits beside the main checkout, or two levels up from a worktree.
inline std::vector<std::string> corpus_lines() {
  std::vector<std::string> lines;
  for (const char* path : {ZARN_SOURCE_DIR "/../shared/corpus/caller-lines.txt",
                           ZARN_SOURCE_DIR "/../../shared/corpus/caller-lines.txt"}) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    if (!lines.empty()) break;
  }
  return lines;
}

}  // namespace zarn::bench
