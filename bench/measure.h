// What the benchmarks that time the program from outside share: the clock, a stretch's length
// from the environment, and percentiles of what they measured.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zarn::bench {

inline double seconds_on(clockid_t which) {
  timespec ts{};
  clock_gettime(which, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
inline double monotonic_s() { return seconds_on(CLOCK_MONOTONIC); }

// The number of seconds in the environment variable, or fallback when it is unset or not above 0.
inline double seconds_from_environment(const char* name, double fallback) {
  const char* value = std::getenv(name);
  double s = value ? std::atof(value) : fallback;
  return s > 0 ? s : fallback;
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace zarn::bench
