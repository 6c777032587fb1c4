#pragma once
// Service-instance resolution: the instance name from the local instance
// file, the instance's application GUID and API key from the resource
// controller, and the push service client that the message commands use.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "net/http.h"
#include "output/utilities.h"

namespace pn::pushservicev1 {
class PushServiceV1;
}

namespace pn::commands::pushservicev1 {

// Key of the instance name in the local instance file.
inline constexpr const char* kInstanceNameKey = "INSTANCE_NAME";

// Reads one key of the local instance file ("config" in the current
// folder). Never fails: when no file reads, prints "Config not found... "
// and the reason on standard output and yields the empty text.
using LoadFromConfigFunc = std::function<std::string(const std::string& key)>;
extern LoadFromConfigFunc LoadFromConfig;
std::string LoadFromInstanceFile(const std::string& key);

// GET with a 10-second time-out through the trace transport. Sends exactly
// "Accept: application/json" and "Authorization: <token>"; `headers` is
// accepted for the callers' sake. Any HTTP status counts as an answer. When
// the request cannot be sent, writes a dated "Problem sending request"
// line to standard error and returns the error.
Result<std::string> HTTPGet(const std::string& url, const std::map<std::string, std::string>& headers,
                            const std::string& token);
// The same request, returning the whole response (status included).
Result<net::Response> HTTPGetResponse(const std::string& url, const std::string& token);

// "https://", the resource-controller label and API_ENDPOINT without its
// first eight characters.
std::string ResourceControllerEndpoint();
// The request headers of a resource-controller lookup, from IAM_TOKEN.
std::map<std::string, std::string> ControllerHeaders();

// True when API_ENDPOINT equals the staging API endpoint exactly.
bool IsStaging();
std::string TokenUrl();
std::string PushServiceUrl();  // "https://<REGION><suffix>/velora/v1"

// The GUID of the first instance of the resource group named exactly
// `instanceName`, or empty. A request that cannot be sent ends the command.
std::string getApplicationId(const std::string& instanceName, output::Utilities& utils);

// Why the last listing of the resource controller held nothing: its status
// or its answer that was not a listing ("GET <url>: 401 Unauthorized"), or
// empty when the listing was fine.
extern std::string LookupCause;

// The API key of the named instance, or empty; replaceable.
using GetApiKeyFunc = std::function<std::string(const std::string& instanceName, output::Utilities& utils)>;
extern GetApiKeyFunc getApiKey;
// The default: lists the resource keys first, then finds the instance's
// GUID and takes the first key whose credentials carry it.
std::string GetApiKeyFromController(const std::string& instanceName, output::Utilities& utils);

// The push service client of this run, set by InitializeServiceInstance.
extern std::shared_ptr<::pn::pushservicev1::PushServiceV1> ServiceInstance;

// Builds ServiceInstance for the named instance, or ends the command
// through utils.HandleError.
void InitializeServiceInstance(output::Utilities& utils, const std::string& instanceName);

// The push service client of this run, safe to read while another thread
// replaces it after a refused request.
std::shared_ptr<::pn::pushservicev1::PushServiceV1> CurrentServiceInstance();

// Called when the push service answered a request made by `client` with
// `status`. When the client was built from the instance cache and the
// status is 401, 403 or 404, the entry is dropped, the instance resolved
// afresh (ServiceInstance replaced) and the answer is true: the caller
// sends once more with CurrentApplicationId(). Otherwise false.
bool ResolveAfreshAfterRefusal(const std::shared_ptr<::pn::pushservicev1::PushServiceV1>& client, int status);
// The application GUID of the instance this run resolved last.
std::string CurrentApplicationId();

// Holds the command group's utilities for the message commands.
struct ServiceCommandHelper {
  output::Utilities* utils = nullptr;
  void InitializeServiceInstance(const std::string& instanceName) const {
    pushservicev1::InitializeServiceInstance(*utils, instanceName);
  }
};

}  // namespace pn::commands::pushservicev1
