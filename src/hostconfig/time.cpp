/*
 * Converts Time to and from RFC 3339 text with integer day-count arithmetic over the proleptic
 * Gregorian calendar. Formatting adds the stored offset to the UTC seconds and splits the result
 * into days and seconds of the day. The days are then turned into a civil date. Parsing checks
 * each fixed-position field, reads an optional fraction and the zone, and subtracts the offset to
 * get UTC while keeping the offset for output.
 */
#include "hostconfig/time.h"

#include <cstdio>

namespace pn::hostconfig {
namespace {

// Days since 1970-01-01 of a civil date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the previous year and the
  // leap day falls last. Tracing 1970-01-01: y becomes 1969, era is 4, yoe is 369, doy is 306 and
  // doe is 135080. The result is 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Each era is 400 years, or 146097 days. The `y - 399` adjustment makes the division floor for
  // negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t y;
  unsigned m, d;
};

Civil CivilFromDays(std::int64_t z) {
  // 719468 moves day 0 from 1970-01-01 to 0000-03-01, the start of an era.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Rounds toward negative infinity: FloorDiv(-1, 86400) is -1. One second before the epoch
// therefore lands on day -1 at second 86399, which prints as 1969-12-31T23:59:59.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Reads exactly n ASCII digits starting at pos. It returns false if the text is too short or holds
// any other character, including a sign.
bool Digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

std::string FormatRFC3339(const Time& t) {
  const std::int64_t local = t.unix_seconds + t.offset_seconds;
  const std::int64_t days = FloorDiv(local, 86400);
  const std::int64_t secs = local - days * 86400;
  const Civil c = CivilFromDays(days);
  char buf[64];
  // The date printed is local to the stored offset. Unix second 0 with offset 3600 prints
  // 1970-01-01T01:00:00+01:00.
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(c.y), c.m, c.d,
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  std::string out = buf;
  if (t.nanos != 0) {
    // Nine digits with trailing zeros stripped: 500000000 nanoseconds becomes ".5".
    std::snprintf(buf, sizeof buf, ".%09d", t.nanos);
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (t.offset_seconds == 0) return out + "Z";
  int off = t.offset_seconds;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  // Only hours and minutes of the offset are printed.
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, off / 3600, off / 60 % 60);
  return out + buf;
}

Result<Time> ParseRFC3339(std::string_view s) {
  auto bad = [&] { return Fail("cannot parse \"" + std::string(s) + "\" as an RFC 3339 time"); };
  int year, month, day, hour, minute, second;
  // Digits bounds-checks itself; the size check guards the direct indexing of s[4], s[7] and the
  // other separators.
  if (!Digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, month) || s[7] != '-' ||
      !Digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2, hour) || s[13] != ':' ||
      !Digits(s, 14, 2, minute) || s[16] != ':' || !Digits(s, 17, 2, second))
    return bad();
  // Short-circuiting ensures DaysIn only sees a month from 1 to 12.
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) || hour > 23 || minute > 59 || second > 59)
    return bad();
  std::size_t pos = 19;
  std::int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    std::size_t start = ++pos;
    int scale = 100000000;
    // After nine digits the scale reaches 0, so extra digits are consumed but add nothing.
    // ".1234567891" gives 123456789.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      nanos += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return bad();
  }
  std::int32_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else {
    int oh, om;
    // The offset must end the text exactly. When nothing follows the seconds, pos + 6 != size
    // rejects the text before s[pos] is read.
    if (pos + 6 != s.size() || (s[pos] != '+' && s[pos] != '-') || !Digits(s, pos + 1, 2, oh) || s[pos + 3] != ':' ||
        !Digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
      return bad();
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  }
  if (pos != s.size()) return bad();
  const std::int64_t local = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                             hour * 3600 + minute * 60 + second;
  // 10:00+02:00 becomes 08:00 UTC. The offset is kept so FormatRFC3339 prints the same zone again.
  return Time{local - offset, nanos, offset};
}

}  // namespace pn::hostconfig
