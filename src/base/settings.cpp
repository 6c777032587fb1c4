/*
 * Getenv copies the variable into a string, so later changes to the environment do not alter a
 * value already returned.
 */
#include "base/settings.h"

#include <cstdlib>

namespace pn {

std::optional<std::string> Getenv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string Setting(const char* name, std::string_view fallback) {
  if (auto value = Getenv(name)) return *value;
  return std::string(fallback);
}

}  // namespace pn
