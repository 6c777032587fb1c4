/*
 * Floats become text in three steps. std::to_chars gives the shortest round-trip digits in
 * scientific form, those are split into sign, digit string and decimal exponent, and the digits
 * are laid out plainly or in exponent form. FloatCell and FloatJson differ in their exponent
 * thresholds, their minimum exponent width and their handling of NaN, infinities and zero.
 */
#include "output/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pn::output {
namespace {

// For example, 1234.5 splits as digits "12345" and exponent 3, and -0.00012 as negative, "12" and
// exponent -4.
struct Digits {
  bool negative = false;
  std::string digits;  // significant digits, no leading zero
  int exponent = 0;    // decimal exponent of the first digit
};

// Shortest round-trip digits of `v` at its precision.
Digits ShortestDigits(double v, bool single_precision) {
  char buf[64];
  // Casting to float first yields the float's own shortest digits, so 0.1f prints as 0.1 rather
  // than as the digits of its widened double.
  auto res = single_precision
                 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific)
                 : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string text(buf, res.ptr);
  Digits d;
  std::size_t i = 0;
  if (text[i] == '-') {
    d.negative = true;
    ++i;
  }
  std::size_t e = text.find('e');
  for (; i < e; ++i)
    if (text[i] != '.') d.digits += text[i];
  // The exponent after 'e' carries its sign, so "1.5e-05" gives -5.
  d.exponent = std::atoi(text.c_str() + e + 1);
  return d;
}

std::string Plain(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  int n = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    // Digits "12" with exponent -3 need two zeros after the point, giving 0.0012.
    out += "0." + std::string(-d.exponent - 1, '0') + d.digits;
  } else if (d.exponent + 1 >= n) {
    // Here the digits reach or pass the units place and are padded with zeros: "15" with exponent
    // 5 gives 150000.
    out += d.digits + std::string(d.exponent + 1 - n, '0');
  } else {
    out += d.digits.substr(0, d.exponent + 1) + "." + d.digits.substr(d.exponent + 1);
  }
  return out;
}

// Mantissa, "e", sign and at least `min_exp_digits` exponent digits.
std::string Exponent(const Digits& d, int min_exp_digits) {
  std::string out = d.negative ? "-" : "";
  out += d.digits.substr(0, 1);
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  out += d.exponent < 0 ? "e-" : "e+";
  std::string exp = std::to_string(std::abs(d.exponent));
  // With a minimum of 2, exponent 5 becomes "05", giving "1.5e-05".
  if (static_cast<int>(exp.size()) < min_exp_digits) exp.insert(0, min_exp_digits - exp.size(), '0');
  return out + exp;
}

}  // namespace

std::string FloatCell(double v, bool single_precision) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // Zero is handled here because it has no first significant digit to place.
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  Digits d = ShortestDigits(v, single_precision);
  // 0.0001 has exponent -4 and stays plain, while 0.00001 (exponent -5) and 1000000 (exponent 6)
  // take exponent form.
  if (d.exponent < -4 || d.exponent >= 6) return Exponent(d, 2);
  return Plain(d);
}

Result<std::string> FloatJson(double v, bool single_precision) {
  if (std::isnan(v) || std::isinf(v)) return Fail("json: unsupported value: " + FloatCell(v, single_precision));
  if (v == 0) return std::string("0");
  Digits d = ShortestDigits(v, single_precision);
  // The threshold test uses the value at the printed precision, so it agrees with the digits being
  // printed.
  double abs = std::fabs(single_precision ? static_cast<double>(static_cast<float>(v)) : v);
  if (abs < 1e-6 || abs >= 1e21) {
    // A minimum of one exponent digit gives "1e+21" and "1e-7".
    std::string out = Exponent(d, 1);
    return out;
  }
  return Plain(d);
}

}  // namespace pn::output
