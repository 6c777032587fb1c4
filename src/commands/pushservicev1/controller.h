#pragma once
// The resource-controller lookups of an instance: its application GUID and
// an API key that belongs to it, in the command's resource group.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"
#include "commands/session.h"
#include "net/http.h"

namespace pn::commands::pushservicev1 {

// GET with a 10-second time-out through the trace transport, with exactly
// "Accept: application/json" and "Authorization: <token>". Any HTTP status
// counts as an answer. When the request cannot be sent, writes a dated
// "Problem sending request" line to standard error and returns the error.
Result<net::Response> HTTPGet(const std::string& url, const std::string& token);

// Detail of the error that says no API key was found for the instance,
// with the host session of the lookup: the command's action adds the
// renewal hint from it (WithSessionHint), without reading the session again.
struct ApiKeyNotFound : ErrorDetail {
  ApiKeyNotFound(std::string name, HostSession facts) : instance(std::move(name)), host(std::move(facts)) {}
  std::string instance;
  HostSession host;
};

// "Api key not found for instance <name>." and, when a listing gave no
// answer, why: " (GET <url>: 401 Unauthorized)"; then a line on what to do:
// for the empty name how to select an instance, else `hint` if any.
Error NoApiKey(const Session& session, const std::string& instanceName, const std::string& cause,
               const std::string& hint = "");

// The lookups of one command. With the cache on, a GUID found is
// remembered for the command, so that the message request reuses it.
// Safe to use from several threads.
class ResourceController {
 public:
  explicit ResourceController(Session session) : session_(std::move(session)) {}
  const Session& session() const { return session_; }

  // The GUID of the first instance of the resource group named exactly
  // `instanceName`, or empty. Fails only when the listing cannot be had.
  Result<std::string> ApplicationId(const std::string& instanceName);
  // The API key of the first key whose credentials carry the instance's
  // GUID; the keys are listed first, then the instances. No key: NoApiKey.
  Result<std::string> ApiKey(const std::string& instanceName);

  std::optional<std::string> Remembered(const std::string& instanceName) const;
  void Remember(const std::string& instanceName, const std::string& guid);
  void Forget(const std::string& instanceName);

 private:
  // A listing's "resources", and why it holds none when the answer was
  // refused or not a listing.
  struct Listing {
    json::Array resources;
    std::string cause;
  };
  Result<Listing> Fetch(std::string_view path, std::string_view message) const;
  // Also collects, when `push_names` is given, the names of the listed
  // push instances (a CRN holding "push"), in listing order.
  Result<std::string> FindApplicationId(const std::string& instanceName, std::string& cause,
                                        std::vector<std::string>* push_names = nullptr);

  Session session_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> guids_;  // instance name -> application GUID
};

// The API key of the named instance; replaceable. An empty key counts as
// none found.
using GetApiKeyFunc = std::function<Result<std::string>(ResourceController& controller, const std::string& name)>;
extern GetApiKeyFunc getApiKey;

}  // namespace pn::commands::pushservicev1
