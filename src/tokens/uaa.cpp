/*
 * The UAA token client: field tables for the UAA error body and token reply, a private Client that
 * posts token grants and the IAM disconnect, and MapError for UAA error replies. A token reply
 * carries a relative lifetime, so the decoded reply is turned into a Token whose expiry is the
 * current clock plus that lifetime. ConnectToIAM is one such token grant, exchanging an IAM access
 * token.
 */
#include "tokens/uaa.h"

#include <chrono>

#include "base/json/parse.h"
#include "hostconfig/record_codec.h"
#include "tokens/errors.h"

namespace pn::hostconfig::codec {

using tokens::uaa::APIError;

template <>
const Fields<APIError>& FieldsOf<APIError>() {
  static const Fields<APIError> f{PN_FIELD_KEY(APIError, ErrorCode, "error"),
                                  PN_FIELD_KEY(APIError, Description, "error_description")};
  return f;
}

// The reply as sent: "expires_in" is relative to the moment of decoding.
struct UAAReply {
  std::string AccessToken, RefreshToken, TokenType, Scope;
  std::int64_t ExpiresIn = 0;
};

template <>
const Fields<UAAReply>& FieldsOf<UAAReply>() {
  static const Fields<UAAReply> f{
      PN_FIELD_KEY(UAAReply, AccessToken, "access_token"), PN_FIELD_KEY(UAAReply, RefreshToken, "refresh_token"),
      PN_FIELD_KEY(UAAReply, TokenType, "token_type"), PN_FIELD_KEY(UAAReply, ExpiresIn, "expires_in"),
      PN_FIELD_KEY(UAAReply, Scope, "scope")};
  return f;
}

}  // namespace pn::hostconfig::codec

namespace pn::tokens::uaa {
namespace {

// Splits the time since the epoch into whole seconds and the nanosecond rest, e.g. 12.25 s gives
// 12 and 250000000; the rest stays below one billion and so fits an int32.
hostconfig::Time Now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return hostconfig::Time::FromUnix(seconds.count(), static_cast<std::int32_t>(nanos.count()));
}

class Client : public Interface {
 public:
  Client(Config config, rest::Client client) : config_(std::move(config)), client_(std::move(client)) {}

  Result<Token> GetToken(const TokenRequest& token_request) override {
    Form form;
    token_request.SetValue(form);
    // With no response types SetValue left an empty response_type; "uaa" replaces it.
    if (token_request.ResponseTypes().empty()) form["response_type"] = {"uaa"};
    auto request = rest::PostRequest(config_.UAAEndpoint + "/oauth/token").Repeatable().CarriesCredentials();
    request.Set("Authorization", BasicAuthorization(config_.ClientID, config_.ClientSecret));
    // An empty scope field is added before the form fields, on every token request.
    request.Field("scope", "");
    for (const auto& [key, values] : form)
      for (const auto& value : values) request.Field(key, value);
    hostconfig::codec::UAAReply reply;
    auto decode = [&reply](const json::Value& v) { return hostconfig::codec::DecodeRecord("", v, reply); };
    if (auto sent = client_.Do(request, decode); !sent) return Fail(MapError(sent.error()));
    // The expiry starts at the moment of decoding and then gains expires_in seconds, e.g. a clock
    // at 1000 s and expires_in 3600 give 4600.
    Token token{reply.AccessToken, reply.RefreshToken, reply.TokenType, Now(), reply.Scope};
    token.Expiry.unix_seconds += reply.ExpiresIn;
    return token;
  }

  Result<Token> ConnectToIAM(const std::string& iam_access_token) override {
    return GetToken(NewTokenRequest("iam_token", "iam_token", iam_access_token, {}));
  }

  Status DisconnectIAM(const std::string& uaa_token) override {
    auto request = rest::PostRequest(config_.UAAEndpoint + "/oauth/token/disconnect");
    // The UAA token itself is the Authorization value, and no reply body is decoded.
    request.Set("Authorization", uaa_token);
    if (auto sent = client_.Do(request); !sent) return Fail(MapError(sent.error()));
    return {};
  }

 private:
  Config config_;
  rest::Client client_;
};

}  // namespace

TokenRequest RefreshTokenRequest(const std::string& refresh_token, const std::vector<TokenOption>& options) {
  return NewTokenRequest("refresh_token", "refresh_token", refresh_token, options);
}

std::unique_ptr<Interface> NewClient(Config config, rest::Client client) {
  return std::make_unique<Client>(std::move(config), std::move(client));
}

// As in the IAM client, only ErrorResponse errors whose body is JSON, decodes and names an error
// code are mapped; "invalid-token" and "invalid_grant" get their typed errors, and every other
// code becomes a ServerError with the HTTP status.
Error MapError(Error error) {
  const auto* response = error.As<rest::ErrorResponse>();
  if (response == nullptr) return error;
  auto doc = json::Parse(response->Message);
  APIError api;
  if (!doc || !hostconfig::codec::DecodeRecord("", *doc, api) || api.ErrorCode.empty()) return error;
  if (api.ErrorCode == "invalid-token") return NewInvalidTokenError(api.Description);
  if (api.ErrorCode == "invalid_grant") return NewInvalidGrantTypeError(api.Description);
  return NewServerError(response->StatusCode, api.ErrorCode, api.Description);
}

}  // namespace pn::tokens::uaa
