#pragma once
// The OAuth 2.0 token request shared by the IAM and UAA clients.
#include <functional>
#include <string>
#include <vector>

#include "rest/request.h"

namespace pn::tokens {

using GrantType = std::string;
using ResponseType = std::string;
// Form values: name to list of values, in name order.
using Form = rest::Multimap;

class TokenRequest;
using TokenOption = std::function<void(TokenRequest&)>;

class TokenRequest {
 public:
  explicit TokenRequest(tokens::GrantType grant_type) : grant_type_(std::move(grant_type)) {}

  const tokens::GrantType& GrantType() const { return grant_type_; }
  const std::vector<ResponseType>& ResponseTypes() const { return response_types_; }
  void SetResponseType(std::vector<ResponseType> response_types) { response_types_ = std::move(response_types); }
  // Sets `key` to the single value `value`.
  void SetTokenParam(const std::string& key, const std::string& value) { params_[key] = {value}; }
  TokenRequest& WithOption(const TokenOption& option) {
    option(*this);
    return *this;
  }
  // Writes "grant_type", "response_type" (types joined with ",") and every
  // parameter into `values`, replacing what they held.
  void SetValue(Form& values) const;

 private:
  tokens::GrantType grant_type_;
  Form params_;
  std::vector<ResponseType> response_types_;
};

// A request of `grant_type` with `param` set to `value`, then `options`.
TokenRequest NewTokenRequest(const tokens::GrantType& grant_type, const std::string& param, const std::string& value,
                             const std::vector<TokenOption>& options);

// "Basic " and the standard base64 of "<id>:<secret>".
std::string BasicAuthorization(const std::string& id, const std::string& secret);

}  // namespace pn::tokens
