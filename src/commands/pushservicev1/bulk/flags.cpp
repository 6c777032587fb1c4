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

std::string FormatPositions(const std::vector<std::size_t>& positions) {
  std::string out;
  for (std::size_t k = 0; k < positions.size();) {
    std::size_t run = k;
    while (run + 1 < positions.size() && positions[run + 1] == positions[run] + 1) ++run;
    if (!out.empty()) out += ", ";
    out += std::to_string(positions[k] + 1);
    if (run > k) out += "-" + std::to_string(positions[run] + 1);
    k = run + 1;
  }
  return out;
}

}  // namespace pn::commands::pushservicev1::bulk
