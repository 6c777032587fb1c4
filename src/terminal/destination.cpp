/*
 * Turns a prompt answer into the value a Destination points at, and reads that value back for
 * display. The public functions std::visit the pointer variant. VisitValue also looks inside a
 * std::any*, where VisitAny tries each accepted kind in turn, so a std::any holding any other type
 * behaves like a missing value. Convert checks an answer fully before writing, which lets Store
 * leave the destination unchanged on failure.
 */
#include "terminal/destination.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <typeinfo>

#include "base/strings.h"

namespace pn::terminal {
namespace {

// __cxa_demangle returns a malloc'd buffer, which is freed through std::free; if demangling fails,
// the raw name from type_info is returned.
std::string Demangle(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Calls `f` with a pointer to the value a std::any holds, when it is an
// accepted kind; returns false otherwise.
template <class F>
bool VisitAny(std::any& any, F&& f) {
// Each expansion returns from VisitAny on the first match; any_cast by pointer gives null unless
// the held type is exactly T, so a held const char* matches nothing, not even std::string.
#define PN_HELD_KIND(T)                   \
  if (auto* p = std::any_cast<T>(&any)) { \
    f(p);                                 \
    return true;                          \
  }
  PN_HELD_KIND(bool)
  PN_HELD_KIND(signed char)
  PN_HELD_KIND(short)
  PN_HELD_KIND(int)
  PN_HELD_KIND(long)
  PN_HELD_KIND(long long)
  PN_HELD_KIND(unsigned char)
  PN_HELD_KIND(unsigned short)
  PN_HELD_KIND(unsigned int)
  PN_HELD_KIND(unsigned long)
  PN_HELD_KIND(unsigned long long)
  PN_HELD_KIND(float)
  PN_HELD_KIND(double)
  PN_HELD_KIND(std::string)
#undef PN_HELD_KIND
  return false;
}

// Calls `f` with a pointer to the accepted value behind the destination
// (looking through a std::any); false when there is none.
template <class F>
bool VisitValue(const Destination& destination, F&& f) {
  return std::visit(
      [&](auto* p) -> bool {
        if (p == nullptr) return false;
        if constexpr (std::same_as<std::remove_pointer_t<decltype(p)>, std::any>) {
          return VisitAny(*p, f);
        } else {
          f(p);
          return true;
        }
      },
      destination);
}

std::optional<unsigned long long> ParseUnsigned(std::string_view text) {
  unsigned long long value = 0;
  // from_chars accepts no sign, space or empty text, and reports result_out_of_range above
  // 18446744073709551615; "12a" stops before "a" and fails the end check.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal number with an optional sign and exponent: digits with an
// optional point ("1", "1.", "1.5", ".5"), then "e" or "E", a sign and
// digits. Names such as "inf" or "nan" are not numbers.
bool IsDecimalNumber(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  // Example: "-.5e+3" passes, while ".", "1e" and "1e+" fail because a part has no digits, and
  // "1.5x" fails on the leftover character.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

std::optional<double> ParseDouble(std::string_view text) {
  if (!IsDecimalNumber(text)) return std::nullopt;
  // from_chars takes a leading minus but not a plus, so the plus is stripped; text is non-empty
  // here because IsDecimalNumber needs at least one digit.
  if (text[0] == '+') text.remove_prefix(1);
  double value = 0;
  // A value beyond double's range, such as "1e400", fails with result_out_of_range and so reads as
  // not a floating point number.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <class T>
pn::Status Convert(T* out, std::string_view answer) {
  // Every branch writes *out only after its checks pass; booleans are compared after AsciiLower,
  // so "YES" and "Y" count.
  if constexpr (std::same_as<T, bool>) {
    const std::string lower = AsciiLower(answer);
    if (lower == "y" || lower == "yes")
      *out = true;
    else if (lower == "n" || lower == "no")
      *out = false;
    else
      return pn::Fail(ErrInputNotBool());
  } else if constexpr (std::same_as<T, std::string>) {
    *out = std::string(answer);
  } else if constexpr (std::floating_point<T>) {
    auto value = ParseDouble(answer);
    if (!value) return pn::Fail(ErrInputNotFloatNumber());
    // A finite number too large for a float would turn into infinity.
    if (std::isfinite(*value) && std::abs(*value) > std::numeric_limits<T>::max())
      return pn::Fail(ErrInputOutOfRange());
    *out = static_cast<T>(*value);
  } else if constexpr (std::is_signed_v<T>) {
    // For a signed char, "200" parses but exceeds 127, so it is out of range.
    auto value = ParseSigned(answer);
    if (!value) return pn::Fail(ErrInputNotNumber());
    // Narrower destinations reject what they cannot hold rather than wrap.
    if (*value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max())
      return pn::Fail(ErrInputOutOfRange());
    *out = static_cast<T>(*value);
  } else {
    auto value = ParseUnsigned(answer);
    if (!value) return pn::Fail(ErrInputNotNumber());
    // For unsigned char, "256" exceeds 255; "-1" never gets here because ParseUnsigned rejects the
    // sign.
    if (*value > std::numeric_limits<T>::max()) return pn::Fail(ErrInputOutOfRange());
    *out = static_cast<T>(*value);
  }
  return {};
}

// Formats the current value for the prompt line: booleans as words, floats in shortest round-trip
// form, and every integer kind (the char-sized ones included) as a decimal number through one
// to_string overload.
template <class T>
std::string Text(const T* value) {
  if constexpr (std::same_as<T, bool>)
    return *value ? "true" : "false";
  else if constexpr (std::same_as<T, std::string>)
    return *value;
  else if constexpr (std::floating_point<T>) {
    // 64 bytes hold any shortest round-trip form of a float or double.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *value);
    return std::string(buf, end);
  } else
    return std::to_string(static_cast<std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>>(*value));
}

}  // namespace

std::optional<long long> ParseSigned(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  auto magnitude = ParseUnsigned(text);
  if (!magnitude) return std::nullopt;
  // The magnitude of a negative value may reach kMax + 1; negating that as long long would
  // overflow, so "-9223372036854775808" maps straight to the minimum. "+-5" fails because
  // ParseUnsigned sees "-5".
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  if (negative) {
    if (*magnitude > kMax + 1) return std::nullopt;
    return *magnitude == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(*magnitude);
  }
  if (*magnitude > kMax) return std::nullopt;
  return static_cast<long long>(*magnitude);
}

std::optional<pn::Error> CheckDestination(const Destination& destination) {
  return std::visit(
      [](auto* p) -> std::optional<pn::Error> {
        if (p == nullptr) return pn::Error("invalid destination: nil");
        if constexpr (std::same_as<std::remove_pointer_t<decltype(p)>, std::any>) {
          if (VisitAny(*p, [](auto*) {})) return std::nullopt;
          // An empty std::any has no type worth naming, so none is appended.
          std::string held = p->has_value() ? Demangle(p->type()) : "";
          return pn::Error("invalid destination: pointer to an interface of an unknown type " + held);
        }
        return std::nullopt;
      },
      destination);
}

bool IsBool(const Destination& destination) {
  bool is_bool = false;
  // Stays false when VisitValue finds nothing.
  VisitValue(destination, [&](auto* p) { is_bool = std::same_as<std::remove_cvref_t<decltype(*p)>, bool>; });
  return is_bool;
}

bool BoolValue(const Destination& destination) {
  bool value = false;
  VisitValue(destination, [&](auto* p) {
    if constexpr (std::same_as<std::remove_cvref_t<decltype(*p)>, bool>) value = *p;
  });
  return value;
}

std::string CurrentText(const Destination& destination) {
  std::string text;
  VisitValue(destination, [&](auto* p) { text = Text(p); });
  return text;
}

std::string DestinationTypeName(const Destination& destination) {
  return std::visit(
      [](auto* p) -> std::string {
        using T = std::remove_pointer_t<decltype(p)>;
        // std::string is spelled out because demangling gives its full template spelling.
        if constexpr (std::same_as<T, std::string>)
          return "std::string*";
        else if constexpr (std::same_as<T, std::any>)
          return "std::any*";
        else
          return Demangle(typeid(T)) + "*";
      },
      destination);
}

pn::Status Store(const Destination& destination, std::string_view answer) {
  pn::Status status;
  // When VisitValue finds no value, the default status is returned and nothing is stored;
  // ResolveSingle calls CheckDestination first.
  VisitValue(destination, [&](auto* p) { status = Convert(p, answer); });
  return status;
}

}  // namespace pn::terminal
