// The status line is redrawn at every polling pass and every character of the conversation goes
// through put_char: both must cost next to nothing next to a pause of a few milliseconds.
#include <benchmark/benchmark.h>

#include "common/settings.h"
#include "platform/screen/video.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace {

void BM_DrawStatusLine(benchmark::State& state) {
  zarn::video_reset();
  zarn::setup_status_row();
  for (auto _ : state) {
    zarn::draw_status_line();
    benchmark::DoNotOptimize(zarn::video.memory[24 * zarn::RowBytes]);
  }
  zarn::clear_status_row();
}
BENCHMARK(BM_DrawStatusLine);

void BM_PutCharWithWrapAndScroll(benchmark::State& state) {
  zarn::video_reset();
  zarn::settings.port = -1;
  zarn::setup_status_row();
  const char text[] = "the quick brown fox jumps over the lazy dog ";
  std::size_t i = 0;
  for (auto _ : state) {
    zarn::put_char(static_cast<unsigned char>(text[i]), zarn::RoleSysop);
    i = (i + 1) % (sizeof text - 1);
  }
  zarn::clear_status_row();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutCharWithWrapAndScroll);

}  // namespace
