/*
 * Expands a printf-like template in a single scan. Each "%" is parsed into a Directive (flags,
 * width, precision, verb); the next argument is formatted by FormatOne and then padded by Pad.
 * Arguments are consumed strictly left to right through one counter. Mismatches never throw; they
 * become inline markers such as "%!d(string=abc)" from BadVerb, so the output shows what went
 * wrong.
 */
#include "terminal/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/quote.h"

namespace pn::terminal {
namespace {

struct Directive {
  bool minus = false, plus = false, zero = false, sharp = false, space = false;
  // -1 means no width or precision was given; "%.f" sets precision to 0.
  int width = -1;
  int precision = -1;
  char verb = 0;
};

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

std::string TypeName(const FormatArg& arg) {
  return std::visit(
      Overload{[](const std::string&) { return std::string("string"); },
               [](std::int64_t) { return std::string("int"); }, [](std::uint64_t) { return std::string("uint"); },
               [](double) { return std::string("float64"); }, [](bool) { return std::string("bool"); }},
      arg.value());
}

std::string FormatDouble(double d, char verb, int precision) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  if (verb == 'v' || (verb == 'g' && precision < 0)) {
    // Shortest text that reads back the same value, as %v prints floats.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, end);
  }
  char fmt[16];
  // Builds a format such as "%.2f" from the verb, so 3.14159 with precision 2 prints "3.14"; with
  // no precision, 6 digits are used.
  std::snprintf(fmt, sizeof fmt, "%%.%d%c", precision < 0 ? 6 : precision, verb);
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, d);
  return buf;
}

std::string Hex(std::string_view s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    // Each byte becomes two lowercase digits, high nibble first: "Hi" gives "4869".
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string HexNumber(std::uint64_t u) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, u, 16);
  return std::string(buf, end);
}

std::string BadVerb(char verb, const FormatArg& arg) {
  return std::string("%!") + verb + "(" + TypeName(arg) + "=" + ToText(arg) + ")";
}

// The argument formatted by one verb, before padding.
std::string FormatOne(const Directive& directive, const FormatArg& arg) {
  const auto& v = arg.value();
  switch (directive.verb) {
    case 'v': return std::holds_alternative<double>(v) ? FormatDouble(std::get<double>(v), 'v', -1) : ToText(arg);
    case 's':
      if (auto* s = std::get_if<std::string>(&v))
        return directive.precision >= 0 ? s->substr(0, directive.precision) : *s;
      return BadVerb('s', arg);
    case 'q':
      if (auto* s = std::get_if<std::string>(&v)) return Quote(*s);
      return BadVerb('q', arg);
    case 'd':
      if (auto* i = std::get_if<std::int64_t>(&v)) return (directive.plus && *i >= 0 ? "+" : "") + std::to_string(*i);
      // Unsigned values are never negative, so a "+" flag always applies.
      if (auto* u = std::get_if<std::uint64_t>(&v)) return (directive.plus ? "+" : "") + std::to_string(*u);
      return BadVerb('d', arg);
    case 't':
      if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
      return BadVerb('t', arg);
    case 'x':
      if (auto* i = std::get_if<std::int64_t>(&v))
        return *i < 0 ? "-" + HexNumber(-static_cast<std::uint64_t>(*i)) : HexNumber(*i);
      if (auto* u = std::get_if<std::uint64_t>(&v)) return HexNumber(*u);
      if (auto* s = std::get_if<std::string>(&v)) return Hex(*s);
      return BadVerb('x', arg);
    case 'f':
    case 'e':
    case 'g': {
      double d;
      if (auto* f = std::get_if<double>(&v))
        d = *f;
      else
        return BadVerb(directive.verb, arg);
      std::string s = FormatDouble(d, directive.verb, directive.precision);
      // A "+" is prefixed only when d >= 0; negative values already carry their minus.
      if (directive.plus && d >= 0) s = "+" + s;
      return s;
    }
    case 'T': return TypeName(arg);
    default: return BadVerb(directive.verb, arg);
  }
}

std::string Pad(std::string s, const Directive& directive) {
  // Width counts bytes, not display columns; text already at or over the width is returned
  // unchanged.
  if (directive.width < 0 || static_cast<int>(s.size()) >= directive.width) return s;
  std::size_t fill = directive.width - s.size();
  if (directive.minus) return s + std::string(fill, ' ');
  bool numeric = directive.verb == 'd' || directive.verb == 'f' || directive.verb == 'e' || directive.verb == 'g' ||
                 directive.verb == 'x';
  if (directive.zero && numeric) {
    // Zeros go after any sign: "%05d" of -42 gives "-0042". The "-" flag is checked first, so it
    // wins over "0", and non-numeric verbs with "0" get spaces.
    std::size_t at = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    return s.insert(at, std::string(fill, '0'));
  }
  return std::string(fill, ' ') + s;
}

}  // namespace

std::string ToText(const FormatArg& arg) {
  return std::visit(
      Overload{[](const std::string& s) { return s; }, [](std::int64_t i) { return std::to_string(i); },
               [](std::uint64_t u) { return std::to_string(u); }, [](double d) { return FormatDouble(d, 'v', -1); },
               [](bool b) { return std::string(b ? "true" : "false"); }},
      arg.value());
}

std::string Sprintf(std::string_view tmpl, const FormatArgs& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%') {
      out += tmpl[i];
      continue;
    }
    Directive directive;
    std::size_t j = i + 1;
    for (; j < tmpl.size(); ++j) {
      char c = tmpl[j];
      if (c == '-')
        directive.minus = true;
      else if (c == '+')
        directive.plus = true;
      else if (c == '0')
        directive.zero = true;
      else if (c == '#')
        directive.sharp = true;
      else if (c == ' ')
        directive.space = true;
      else
        break;
    }
    for (; j < tmpl.size() && tmpl[j] >= '0' && tmpl[j] <= '9'; ++j)
      directive.width = (directive.width < 0 ? 0 : directive.width) * 10 + (tmpl[j] - '0');
    if (j < tmpl.size() && tmpl[j] == '.') {
      directive.precision = 0;
      for (++j; j < tmpl.size() && tmpl[j] >= '0' && tmpl[j] <= '9'; ++j)
        directive.precision = directive.precision * 10 + (tmpl[j] - '0');
    }
    // A template ending inside a directive, such as "abc%" or "%5", emits the marker and stops
    // scanning.
    if (j >= tmpl.size()) {
      out += "%!(NOVERB)";
      i = j;
      break;
    }
    directive.verb = tmpl[j];
    i = j;
    // "%%" prints a percent sign and consumes no argument.
    if (directive.verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += std::string("%!") + directive.verb + "(MISSING)";
      continue;
    }
    out += Pad(FormatOne(directive, args[next++]), directive);
  }
  // Leftover arguments are listed together: "%d" with 1, "a", 2 gives "1%!(EXTRA string=a,
  // int=2)".
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      out += TypeName(args[k]) + "=" + ToText(args[k]);
    }
    out += ")";
  }
  return out;
}

}  // namespace pn::terminal
