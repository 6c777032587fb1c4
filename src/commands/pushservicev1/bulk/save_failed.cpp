#include "commands/pushservicev1/bulk/save_failed.h"

#include "base/file.h"

namespace pn::commands::pushservicev1::bulk {

std::string FailedBody(const BulkInput& input, const std::vector<std::size_t>& positions) {
  std::string body;
  bool lines = input.form() == InputForm::kLines;
  if (!lines) body += "[\n";
  for (std::size_t k = 0; k < positions.size(); ++k) {
    body += input.Raw(positions[k]);
    if (lines)
      body += '\n';
    else
      body += k + 1 < positions.size() ? ",\n" : "\n";
  }
  if (!lines) body += "]\n";
  return body;
}

Status SaveFailed(const std::string& path, const BulkInput& input, const std::vector<std::size_t>& positions) {
  return ReplaceFile(path, FailedBody(input, positions), {.mode = 0666, .apply_umask = true});
}

}  // namespace pn::commands::pushservicev1::bulk
