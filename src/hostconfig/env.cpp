/*
 * Get returns the first non-empty variable among the names, so a set but empty current name falls
 * through to the former one; Set overwrites every name with the same value.
 */
#include "hostconfig/env.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/settings.h"

namespace pn::hostconfig {

std::string Env::Get() const {
  for (const char* name : names) {
    if (auto value = Getenv(name); value && !value->empty()) return *value;
  }
  return {};
}

Status Env::Set(std::string_view value) const {
  std::string text(value);
  for (const char* name : names) {
    if (setenv(name, text.c_str(), 1) != 0) return Fail(std::string("setenv ") + name + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace pn::hostconfig
