#include "terminal/output.h"

namespace zarn {

uint8_t current_colour = 255;
char OutputLine[TextSize] = "";
int16_t output_column = 0;

void set_colour(uint8_t colour) { current_colour = colour; }

}  // namespace zarn
