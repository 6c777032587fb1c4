#pragma once
// A moment with the zone offset it was written in, as the host's files keep
// it: RFC 3339 text with fractional seconds. The default value is the zero
// time, 0001-01-01T00:00:00Z.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pn::hostconfig {

struct Time {
  static constexpr std::int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  std::int64_t unix_seconds = kZeroUnixSeconds;
  std::int32_t nanos = 0;           // 0..999999999
  std::int32_t offset_seconds = 0;  // zone offset east of UTC

  static Time FromUnix(std::int64_t seconds, std::int32_t nanos = 0) { return Time{seconds, nanos, 0}; }
  bool IsZero() const { return unix_seconds == kZeroUnixSeconds && nanos == 0; }
  friend bool operator==(const Time&, const Time&) = default;
};

// "2006-01-02T15:04:05.999999999Z07:00": fraction without trailing zeros
// (none when zero), "Z" for a zero offset.
std::string FormatRFC3339(const Time& t);
// Reads the form above (any number of fraction digits, "Z" or +hh:mm).
Result<Time> ParseRFC3339(std::string_view text);

}  // namespace pn::hostconfig
