/*
 * Lets a test setting shorten a time limit, capped at the given limit.
 */
#include "net/limits.h"

#include <charconv>

#include "base/settings.h"

namespace pn::net {

Clock::duration TestLimit(const char* setting, Clock::duration limit) {
  auto text = Getenv(setting);
  if (!text) return limit;
  long long ms = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), ms);
  // A trailing unit such as "5s", zero or a negative value keeps `limit`.
  if (ec != std::errc() || end != text->data() + text->size() || ms <= 0) return limit;
  return std::min<Clock::duration>(limit, std::chrono::milliseconds(ms));
}

}  // namespace pn::net
