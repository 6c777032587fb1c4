#pragma once
// Number texts of the printers: the cell form of floats (shortest, exponent
// form outside 1e-4 .. 1e6) and the JSON form of floats of either width.
#include <string>

#include "base/error.h"

namespace pn::output {

// Shortest decimal text that reads back as `v` at its precision; exponent
// form ("1e+06", "1.5e-05") when the decimal exponent is below -4 or at
// least 6. NaN and infinities as "NaN", "+Inf", "-Inf".
std::string FloatCell(double v, bool single_precision);

// The JSON form: plain decimal unless the exponent is below -6 or at least
// 21. NaN and infinities have no JSON form and fail.
Result<std::string> FloatJson(double v, bool single_precision);

}  // namespace pn::output
