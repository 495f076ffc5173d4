// Shows the PC screen to the sysop on a terminal: the cells as their code-page glyphs in the PC's
// colours, only what changed, continuing below what the terminal already shows and leaving the
// last screen's text in place at the end.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarn {

// Draws the screen on the terminal at out_fd from now on; query_fd (-1: none) is where the
// terminal answers the question for its cursor position. Bytes read there that were not the
// answer are left in typeahead. False when the terminal cannot be driven.
bool renderer_open(int out_fd, int query_fd, std::string& typeahead);
// Takes the rows the screen is drawn in wholly: what the terminal shows there moves up out of
// them, and what stood there is no longer kept where the screen is blank (a screen that comes
// from elsewhere, not one that grows below what was there).
void renderer_claim_screen();
// Draws what changed at once.
void renderer_flush();
// Draws the whole screen anew in its place, as after the terminal was used by another program.
void renderer_redraw();
// Draws the last state, leaves the text where it stands, puts the cursor on the line below it
// and the terminal's drawing modes back.
void renderer_close();
// For a fatal signal: puts the drawing modes back with nothing but write(). Safe to call any time.
void renderer_emergency_restore();

// The key sequences the terminal's description names, after the Esc, with their PC scan codes.
std::vector<std::pair<std::string, uint8_t>> renderer_key_sequences();

}  // namespace zarn
