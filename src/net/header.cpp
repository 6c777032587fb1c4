/*
 * Header keeps its fields as an ordered vector of name/value pairs, and each method scans it
 * linearly, comparing names without regard to case. Duplicates are allowed, and Get returns the
 * first match. CanonicalHeaderKey is a separate helper that recases a token name.
 */
#include <algorithm>
#include <cctype>

#include "base/strings.h"
#include "net/http.h"

namespace pn::net {
namespace {}  // namespace

void Header::Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void Header::Set(std::string name, std::string value) {
  auto it =
      std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return EqualsIgnoreCase(f.first, name); });
  if (it == fields_.end()) {
    Add(std::move(name), std::move(value));
    return;
  }
  // Keep the first field's position so that rendering order stays stable.
  it->first = std::move(name);
  it->second = std::move(value);
  // Removal starts after the kept field and compares against it->first, because `name` has already
  // been moved from.
  auto next = it + 1;
  fields_.erase(
      std::remove_if(next, fields_.end(), [&](const Field& f) { return EqualsIgnoreCase(f.first, it->first); }),
      fields_.end());
}

void Header::Del(std::string_view name) {
  fields_.erase(
      std::remove_if(fields_.begin(), fields_.end(), [&](const Field& f) { return EqualsIgnoreCase(f.first, name); }),
      fields_.end());
}

std::optional<std::string> Header::Get(std::string_view name) const {
  for (const auto& f : fields_) {
    if (EqualsIgnoreCase(f.first, name)) return f.second;
  }
  return std::nullopt;
}

std::vector<std::string> Header::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& f : fields_) {
    if (EqualsIgnoreCase(f.first, name)) out.push_back(f.second);
  }
  return out;
}

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  // A name with a blank or other non-token byte is left as given.
  for (char c : out) {
    if (c == ' ' || c == '\t' || c == ':' || static_cast<unsigned char>(c) < 0x21 ||
        static_cast<unsigned char>(c) > 0x7e) {
      return out;
    }
  }
  bool upper = true;
  for (char& c : out) {
    c = upper ? AsciiUpper(c) : AsciiLower(c);
    // Upper-cases the first letter and each letter after a dash, so "x-request-id" becomes
    // "X-Request-Id".
    upper = c == '-';
  }
  return out;
}

}  // namespace pn::net
