// The workbench's JSON: texts in the code page, and numbers that read back as they were.
#pragma once

#include <string>

namespace zarn::lab {

// A JSON string; bytes above 127 are the code page's and come as the code points of the same number.
std::string json(const std::string& text);

// The shortest decimal that reads back as the same double.
std::string json_number(double value);

}  // namespace zarn::lab
