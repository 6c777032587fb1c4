/*
 * Implements the JSON value's number readers, member lookup and update, equality and number
 * formatting. Numbers are held as text: the double constructor formats with FormatNumber,
 * NumberText stores the given text unchanged, and each to_* reader parses that text with
 * std::from_chars on demand, accepting it only when the whole text is consumed. Objects are member
 * vectors that find scans from the back, so set replaces the last member of a name and appends
 * only when none exists.
 */
#include "base/json/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pn::json {

Value::Value(double v) : kind_(Kind::Number), text_(FormatNumber(v)) {}

Value Value::NumberText(std::string text) {
  Value v;
  v.kind_ = Kind::Number;
  v.text_ = std::move(text);
  return v;
}

std::optional<std::int64_t> Value::to_int64() const {
  if (kind_ != Kind::Number) return std::nullopt;
  std::int64_t out = 0;
  // from_chars for integers stops at '.' or 'e', so "1.5" or "1e3" leave end short of the text and
  // give nullopt, and too many digits report out of range.
  auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), out);
  if (ec != std::errc() || end != text_.data() + text_.size()) return std::nullopt;
  return out;
}

std::optional<std::uint64_t> Value::to_uint64() const {
  // Text starting with '-' is turned away before parsing, so even "-0" gives nullopt.
  if (kind_ != Kind::Number || (!text_.empty() && text_[0] == '-')) return std::nullopt;
  std::uint64_t out = 0;
  auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), out);
  if (ec != std::errc() || end != text_.data() + text_.size()) return std::nullopt;
  return out;
}

std::optional<double> Value::to_double() const {
  if (kind_ != Kind::Number) return std::nullopt;
  double out = 0;
  // A number beyond double's range, such as 1e400, makes from_chars report out of range, giving
  // nullopt.
  auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), out);
  if (ec != std::errc() || end != text_.data() + text_.size()) return std::nullopt;
  return out;
}

const Value* Value::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

Value* Value::find(std::string_view key) { return const_cast<Value*>(static_cast<const Value*>(this)->find(key)); }

void Value::set(std::string_view key, Value value) {
  // Only the last member of a duplicated name is replaced; earlier members of that name stay as
  // they are.
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  members_.push_back(Member{std::string(key), std::move(value)});
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return a.bool_ == b.bool_;
    case Kind::Number: {
      // Different text can still be equal: "1.0" and "1" both read as the double 1.
      if (a.text_ == b.text_) return true;
      auto x = a.to_double(), y = b.to_double();
      return x && y && *x == *y;
    }
    case Kind::String: return a.text_ == b.text_;
    case Kind::Array: return a.items_ == b.items_;
    case Kind::Object: return a.members_ == b.members_;
  }
  return false;
}

std::string FormatNumber(double v) {
  if (std::isnan(v) || std::isinf(v)) return "null";
  // Both zeros, -0 included, print as "0".
  if (v == 0) return "0";
  char buf[64];
  double abs = std::fabs(v);
  bool exponent = abs < 1e-6 || abs >= 1e21;
  auto fmt = exponent ? std::chars_format::scientific : std::chars_format::fixed;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, fmt);
  std::string out(buf, end);
  if (exponent) {
    // "1e-07" -> "1e-7": no leading zeros in the exponent.
    auto e = out.find('e');
    // Example "1e-07": e is at index 1 and out[3] is '0', so zeros are erased at index 3, giving
    // "1e-7". The digits + 1 bound keeps at least one exponent digit.
    if (e != std::string::npos && e + 2 < out.size() && out[e + 2] == '0') {
      std::size_t digits = e + 2;
      while (digits + 1 < out.size() && out[digits] == '0') out.erase(digits, 1);
    }
  }
  return out;
}

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "bool";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

}  // namespace pn::json
