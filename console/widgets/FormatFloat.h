#pragma once
// The number-format routines metric values and bounds are shown with: pattern formatting
// ("0.00", "#,##0", "0.0E+00", sections "pos;neg;zero") and the general form of up to 15
// significant digits. Number text is always written with a "." decimal point and ","
// thousands, whatever the locale.
#include <string>

namespace zt {

// The value in the general form: up to 15 significant digits without trailing zeros, fixed
// point unless the value is below 0.00001 or needs more than 15 digits before the point
// ("1.5E20", "1E-7"). "NAN", "INF" and "-INF" for the non-finite values.
std::string FloatToStr(double value);

// The value formatted by pattern. In a section: "0" a digit always shown, "#" a digit shown
// when significant, the first "." the decimal point, "," anywhere among the digit
// placeholders groups the integer part by thousands, "E+"/"E-"/"e+"/"e-" followed by "0"s a
// scientific exponent (with "+": sign always shown), text in '...' or "..." and any other
// character written as it is. Sections "positive;negative;zero": an empty or missing
// negative section uses the first with a leading "-". Digits round half away from zero at
// 15 significant digits. An empty pattern, and a fixed pattern for a value of 1E18 or more,
// give FloatToStr.
std::string FormatFloat(const std::string& format, double value);

} // namespace zt
