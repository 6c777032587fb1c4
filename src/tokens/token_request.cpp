#include "tokens/token_request.h"

#include "base/base64.h"

namespace pn::tokens {

// Builds the form for a token POST: grant_type and response_type are written first, then the
// parameters, so a parameter with either name replaces it. Types {"uaa","x"} join to "uaa,x", and
// no types give an empty value.
void TokenRequest::SetValue(Form& values) const {
  values["grant_type"] = {grant_type_};
  std::string joined;
  for (std::size_t i = 0; i < response_types_.size(); ++i) {
    if (i) joined += ',';
    joined += response_types_[i];
  }
  values["response_type"] = {joined};
  // Setting every value in turn leaves the last one of each parameter.
  for (const auto& [key, list] : params_)
    for (const auto& value : list) values[key] = {value};
}

TokenRequest NewTokenRequest(const tokens::GrantType& grant_type, const std::string& param, const std::string& value,
                             const std::vector<TokenOption>& options) {
  // The options run after the parameter is set, so an option may replace it.
  TokenRequest request(grant_type);
  request.SetTokenParam(param, value);
  for (const auto& option : options) request.WithOption(option);
  return request;
}

std::string BasicAuthorization(const std::string& id, const std::string& secret) {
  return "Basic " + base64::Encode(id + ":" + secret, base64::kStd);
}

}  // namespace pn::tokens
