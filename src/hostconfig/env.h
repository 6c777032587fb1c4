#pragma once
// The host tool's environment settings. Each is known under its current name
// ("ORBIT_...") and, for compatibility, a former name ("ZORVAN_...").
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pn::hostconfig {

struct Env {
  std::vector<const char*> names;  // current name first

  // The first non-empty value, else the empty text.
  std::string Get() const;
  // Sets every variable, in order; stops at the first failure.
  Status Set(std::string_view value) const;
};

inline const Env EnvTrace{{"ORBIT_TRACE", "ZORVAN_TRACE"}};
inline const Env EnvColor{{"ORBIT_COLOR", "ZORVAN_COLOR"}};
inline const Env EnvVersionCheck{{"ORBIT_VERSION_CHECK", "ZORVAN_VERSION_CHECK"}};
inline const Env EnvAnalytics{{"ORBIT_ANALYTICS", "ZORVAN_ANALYTICS"}};
inline const Env EnvHTTPTimeout{{"ORBIT_HTTP_TIMEOUT", "ZORVAN_HTTP_TIMEOUT"}};
inline const Env EnvAPIKey{{"ORBIT_API_KEY", "ZORVAN_API_KEY"}};
inline const Env EnvConfigHome{{"ORBIT_HOME", "ZORVAN_HOME"}};
inline const Env EnvConfigDir{{"ORBIT_CONFIG_HOME"}};
inline const Env EnvCLIName{{"ORBIT_CLI", "ZORVAN_CLI"}};
inline const Env EnvPluginNamespace{{"ORBIT_PLUGIN_NAMESPACE", "ZORVAN_PLUGIN_NAMESPACE"}};

}  // namespace pn::hostconfig
