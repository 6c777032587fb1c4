#include "commands/pushservicev1/bulk/flags.h"

#include <charconv>

#include "i18n/i18n.h"

namespace pn::commands::pushservicev1::bulk {

Result<std::size_t> ParseCount(const std::string& flag, const std::string& value, std::size_t fallback) {
  if (value.empty()) return fallback;
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n == 0)
    return Fail(i18n::Tr("Invalid value {{.Value}} for --{{.Flag}}: a whole number of at least 1 is expected.",
                         {{"Value", value}, {"Flag", flag}}));
  return n;
}

std::string FormatPositions(const std::vector<EntryRange>& ranges) {
  std::string out;
  for (const EntryRange& r : ranges) {
    if (!out.empty()) out += ", ";
    out += std::to_string(r.first + 1);
    if (r.count > 1) out += "-" + std::to_string(r.first + r.count);
  }
  return out;
}

}  // namespace pn::commands::pushservicev1::bulk
