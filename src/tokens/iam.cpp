/*
 * Talks to the IAM identity service over rest::Client: record field tables let the shared codec
 * decode tokens, the discovery document and error bodies by key. A private Client sends the
 * discovery GET, the token POST and the phone second-factor POST. Every failed call passes through
 * MapError, which turns an error reply's JSON body into one of the typed token errors, and
 * DefaultConfig supplies the endpoints and client credentials the CLI uses.
 */
#include "tokens/iam.h"

#include "base/json/parse.h"
#include "base/settings.h"
#include "hostconfig/record_codec.h"
#include "hostconfig/token_claims.h"
#include "tokens/errors.h"

namespace pn::hostconfig::codec {

using tokens::iam::APIError;
using tokens::iam::Endpoint;
using tokens::iam::Requirement;
using tokens::iam::Token;

template <>
const Fields<Token>& FieldsOf<Token>() {
  // A function-local static builds each field table once, on first use, and returns it by
  // reference for every later decode or encode.
  static const Fields<Token> f{
      PN_FIELD_KEY(Token, AccessToken, "access_token"),
      PN_FIELD_KEY(Token, RefreshToken, "refresh_token"),
      PN_FIELD_KEY(Token, TokenType, "token_type"),
      PN_FIELD_KEY(Token, Scope, "scope"),
      Field<Token>{"expiration",
                   [](std::string_view, const json::Value& v, Token& t) -> Status {
                     // The expiration is read as Unix seconds through UnixTime; a value that does
                     // not parse fails the whole token decode.
                     PN_TRY(UnixTime u, UnixTime::FromJSON(v));
                     t.Expiry = u.moment;
                     return {};
                   },
                   [](const Token& t) -> std::optional<json::Value> { return UnixTime{t.Expiry}.ToJSON(); }},
      PN_FIELD_KEY(Token, UAAToken, "uaa_token"),
      PN_FIELD_KEY(Token, UAARefreshToken, "uaa_refresh_token"),
      PN_FIELD_KEY(Token, IMSUserID, "ims_user_id"),
      PN_FIELD_KEY(Token, IMSToken, "ims_token"),
  };
  return f;
}

template <>
const Fields<Endpoint>& FieldsOf<Endpoint>() {
  static const Fields<Endpoint> f{PN_FIELD_KEY(Endpoint, AuthURL, "authorization_endpoint"),
                                  PN_FIELD_KEY(Endpoint, TokenURL, "token_endpoint"),
                                  PN_FIELD_KEY(Endpoint, PasscodeURL, "passcode_endpoint")};
  return f;
}

template <>
const Fields<Requirement>& FieldsOf<Requirement>() {
  static const Fields<Requirement> f{PN_FIELD_KEY(Requirement, ErrorCode, "code"),
                                     PN_FIELD_KEY(Requirement, ErrorMessage, "error")};
  return f;
}

template <>
const Fields<APIError>& FieldsOf<APIError>() {
  static const Fields<APIError> f{
      PN_FIELD_KEY(APIError, ErrorCode, "errorCode"), PN_FIELD_KEY(APIError, ErrorMessage, "errorMessage"),
      PN_FIELD_KEY(APIError, ErrorDetails, "errorDetails"), PN_FIELD_KEY(APIError, Requirements, "requirements")};
  return f;
}

}  // namespace pn::hostconfig::codec

namespace pn::tokens::iam {
namespace {

template <class R>
rest::JsonDecoder Into(R& out) {
  // The decoder holds `out` by reference, so it must run while `out` is alive; each use here ends
  // within the same call.
  return [&out](const json::Value& v) { return hostconfig::codec::DecodeRecord("", v, out); };
}

void AddForm(rest::Request& request, const Form& form) {
  // Every value of every key becomes its own form field, in the map's key order.
  for (const auto& [key, values] : form)
    for (const auto& value : values) request.Field(key, value);
}

class Client : public Interface {
 public:
  Client(Config config, rest::Client client) : config_(std::move(config)), client_(std::move(client)) {}

  Result<Endpoint> GetEndpoint() override {
    Endpoint endpoint;
    auto request = rest::GetRequest(config_.IAMEndpoint + "/identity/.well-known/openid-configuration");
    if (auto sent = client_.Do(request, Into(endpoint)); !sent) return Fail(MapError(sent.error()));
    return endpoint;
  }

  Result<Token> GetToken(const TokenRequest& token_request) override {
    Form form;
    token_request.SetValue(form);
    // Only the first "uaa" response type matters; its presence adds the UAA client credentials to
    // the form.
    for (const auto& type : token_request.ResponseTypes()) {
      if (type == "uaa") {
        form["uaa_client_id"] = {config_.UAAClientID};
        form["uaa_client_secret"] = {config_.UAAClientSecret};
        break;
      }
    }
    // SetValue wrote an empty response_type when no type was set; this replaces it with the IAM
    // default.
    if (token_request.ResponseTypes().empty()) form["response_type"] = {"cloud_iam"};
    std::string target =
        config_.TokenEndpoint.empty() ? config_.IAMEndpoint + "/identity/token" : config_.TokenEndpoint;
    auto request = rest::PostRequest(target).Repeatable().CarriesCredentials();
    request.Set("Authorization", BasicAuthorization(config_.ClientID, config_.ClientSecret));
    AddForm(request, form);
    Token token;
    if (auto sent = client_.Do(request, Into(token)); !sent) return Fail(MapError(sent.error()));
    return token;
  }

  Result<std::string> InitiateIMSPhoneFactor(const TokenRequest& token_request) override {
    Form form;
    token_request.SetValue(form);
    auto request = rest::PostRequest(config_.IAMEndpoint + "/identity/initiate_ims_2fa").CarriesCredentials();
    request.Set("Authorization", BasicAuthorization(config_.ClientID, config_.ClientSecret));
    AddForm(request, form);
    std::string token;
    // A null reply, or one without a non-null authenticationToken, succeeds with an empty token; a
    // reply that is neither an object nor null, or a member that is not a string, fails the
    // decode.
    rest::JsonDecoder decode = [&token](const json::Value& v) -> Status {
      if (!v.is_object() && !v.is_null()) return Fail("json: cannot unmarshal reply into an object");
      const json::Value* member = v.is_object() ? v.find("authenticationToken") : nullptr;
      if (member == nullptr || member->is_null()) return {};
      if (!member->is_string()) return Fail("json: authenticationToken is not a string");
      token = member->text();
      return {};
    };
    if (auto sent = client_.Do(request, decode); !sent) return Fail(MapError(sent.error()));
    return token;
  }

 private:
  Config config_;
  rest::Client client_;
};

}  // namespace

// The token endpoint is derived from the IAM endpoint, e.g. "X" gives "X/identity/token"; the
// client secret is read from its setting, falling back to its default.
Config DefaultConfig(const std::string& iam_endpoint) {
  return Config{
      .IAMEndpoint = iam_endpoint,
      .TokenEndpoint = iam_endpoint + "/identity/token",
      .ClientID = "zv",
      .ClientSecret = Setting(kClientSecretSetting, kClientSecretDefault),
      .UAAClientID = "cf",
      .UAAClientSecret = "",
  };
}

TokenRequest RefreshTokenRequest(const std::string& refresh_token, const std::vector<TokenOption>& options) {
  return NewTokenRequest("refresh_token", "refresh_token", refresh_token, options);
}

std::unique_ptr<Interface> NewClient(Config config, rest::Client client) {
  return std::make_unique<Client>(std::move(config), std::move(client));
}

Error MapError(Error error) {
  const auto* response = error.As<rest::ErrorResponse>();
  if (response == nullptr) return error;
  // Only errors carrying a rest::ErrorResponse are mapped; a body that is not JSON, does not
  // decode, or has no error code leaves the error as it was.
  auto doc = json::Parse(response->Message);
  APIError api;
  if (!doc || !hostconfig::codec::DecodeRecord("", *doc, api) || api.ErrorCode.empty()) return error;
  // Known codes become their typed errors, the external-authentication one taking its code and
  // message from the nested requirement; any other code becomes a ServerError with the HTTP
  // status. Description prefers errorDetails over errorMessage.
  if (api.ErrorCode == "ZVNIM0400E")
    return NewExternalAuthenticationError(api.Requirements.ErrorCode, api.Requirements.ErrorMessage);
  if (api.ErrorCode == "ZVNIM0407E") return NewInvalidTokenError(api.Description());
  if (api.ErrorCode == "ZVNIM0408E") return NewRefreshTokenExpiryError(api.Description());
  return NewServerError(response->StatusCode, api.ErrorCode, api.Description());
}

}  // namespace pn::tokens::iam
