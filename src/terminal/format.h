#pragma once
// printf-style templates as the platform's tools print them: %v, %s, %d, %q,
// %t, %f/%g/%e, %x and %T, with width, precision and the flags "-", "+", "0".
// A verb without its argument prints "%!v(MISSING)", spare arguments print
// "%!(EXTRA type=value)", a trailing "%" prints "%!(NOVERB)".
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace pn::terminal {

// One template argument. Converts implicitly from texts, numbers, booleans
// and errors (an error prints as its message).
class FormatArg {
 public:
  using Value = std::variant<std::string, std::int64_t, std::uint64_t, double, bool>;

  FormatArg(const char* s) : value_(std::string(s ? s : "")) {}
  FormatArg(std::string s) : value_(std::move(s)) {}
  FormatArg(std::string_view s) : value_(std::string(s)) {}
  FormatArg(char c) : value_(std::string(1, c)) {}
  FormatArg(bool b) : value_(b) {}
  FormatArg(const pn::Error& e) : value_(e.message()) {}
  template <std::signed_integral I>
  requires(!std::same_as<I, char>) FormatArg(I i) : value_(static_cast<std::int64_t>(i)) {}
  template <std::unsigned_integral U>
  requires(!std::same_as<U, bool> && !std::same_as<U, char>) FormatArg(U u) : value_(static_cast<std::uint64_t>(u)) {}
  template <std::floating_point F>
  FormatArg(F f) : value_(static_cast<double>(f)) {}

  const Value& value() const { return value_; }

 private:
  Value value_;
};

using FormatArgs = std::vector<FormatArg>;

// Fills `tmpl` with `args`.
std::string Sprintf(std::string_view tmpl, const FormatArgs& args);

// The argument's text as %v prints it.
std::string ToText(const FormatArg& arg);

}  // namespace pn::terminal
