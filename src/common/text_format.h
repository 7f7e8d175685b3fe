// How numbers and titles become report text: the free number form, digit pictures,
// centring and blank padding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The numeric kinds: single (float), integer (int16_t), long (int32_t), double.
// int16_t arguments promote to the int32_t overloads.

// Sign position (" " or "-") and the significant digits; no trailing blank.
std::string NumberText(int32_t value);
std::string NumberText(float value);
// NumberText followed by one blank.
std::string FreeNumber(int32_t value);
std::string FreeNumber(float value);
// The text without its leading blanks.
std::string TrimLeft(std::string_view text);
// The fixed-width field of a digit picture ("#", "##", ..., "#####", "#.##").
std::string PictureNumber(std::string_view picture, int64_t value);
std::string PictureNumber(std::string_view picture, int32_t value);
std::string PictureNumber(std::string_view picture, float value);
std::string PictureNumber(std::string_view picture, double value);
// The text centred on an 80-column line and padded on the right to 77 columns.
std::string CentreTitle(std::string_view text);
// n blanks (n >= 0).
std::string Blanks(int n);
