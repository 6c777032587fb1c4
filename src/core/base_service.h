#pragma once
// BaseService: the generic REST client every service client embeds. It adds
// default headers and the user agent, lets the authenticator sign, sends,
// classifies the answer by status and decodes a success body.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"
#include "core/authenticator.h"
#include "core/detailed_response.h"
#include "net/http.h"

namespace pn::core {

struct ServiceOptions {
  std::string URL;
  std::shared_ptr<core::Authenticator> Authenticator;
};

// Where a success body goes.
struct JsonTarget {
  enum class Shape { kAny, kObject, kArray };
  json::Value* out = nullptr;
  Shape shape = Shape::kAny;  // kObject / kArray: raw member map / raw list wanted (null allowed)
};
struct TextTarget {
  std::string* out = nullptr;
};
struct StreamTarget {
  std::shared_ptr<std::istream>* out = nullptr;
};
// A JSON body handed over as its text, for a caller that decodes it in one
// pass instead of through a document (large answers); other media types go
// as with no target given.
struct JsonTextTarget {
  std::string* out = nullptr;
};
// std::monostate: the body is not read.
using ResultTarget = std::variant<std::monostate, JsonTarget, TextTarget, StreamTarget, JsonTextTarget>;

// What Request does with a JSON success body for a JsonTarget: parses it
// into `detailed.Result` (and `*target.out`), or fails as Request does.
Status DecodeJsonSuccess(DetailedResponse& detailed, const std::string& body, const JsonTarget& target);

class BaseService {
 public:
  std::shared_ptr<ServiceOptions> Options;
  std::optional<std::map<std::string, std::vector<std::string>>> DefaultHeaders;
  std::shared_ptr<net::Client> Client;
  std::string UserAgent;

  Status SetServiceURL(std::string url);
  Status SetURL(std::string url) { return SetServiceURL(std::move(url)); }
  std::string GetServiceURL() const { return Options->URL; }
  void SetDefaultHeaders(std::map<std::string, std::vector<std::string>> headers) {
    DefaultHeaders = std::move(headers);
  }
  void SetHTTPClient(std::shared_ptr<net::Client> client) { Client = std::move(client); }
  // A new transport that does not verify server certificates (and keeps
  // nothing of the previous one, proxies included).
  void DisableSSLVerification();
  // An empty text restores the built user agent.
  void SetUserAgent(std::string userAgentString);

  // The response, or the failure; a failure that came with a response
  // carries it (ResponseOf).
  Result<DetailedResponse> Request(net::Request req, ResultTarget result = {});

  // Applies the service's external configuration ("URL", "DISABLE_SSL").
  Status ConfigureService(std::string_view serviceName);
};

Result<BaseService> NewBaseService(std::shared_ptr<ServiceOptions> options);

// "<product>-<version> (arch=...; os=...; <runtime>=...)".
std::string BuildUserAgent();

// The standard reason phrase of an HTTP status ("Not Found"), empty when
// the code has none.
std::string_view StatusText(int code);
// "403 Forbidden"; the bare code when it has no reason phrase.
std::string StatusLine(int code);

}  // namespace pn::core
