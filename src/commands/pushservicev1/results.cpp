#include "commands/pushservicev1/results.h"

namespace pn::commands::pushservicev1 {

std::string OutputFormat;
std::string Query;
std::string ChosenInstance;

bool FormChosen() { return !OutputFormat.empty() || !Query.empty(); }

Error NotJson(const core::DetailedResponse& response) {
  std::string type = response.GetHeaders().Get("Content-Type").value_or("");
  return Error("The push service answered with status " + std::to_string(response.GetStatusCode()) +
               " and content type \"" + type + "\" instead of JSON.");
}

}  // namespace pn::commands::pushservicev1
