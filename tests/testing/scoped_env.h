#pragma once
// Sets or unsets environment variables for one scope and puts the previous
// values back afterwards.
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace pn::testing {

class ScopedEnv {
 public:
  using Values = std::map<std::string, std::optional<std::string>>;  // nullopt: unset

  ScopedEnv() = default;
  ScopedEnv(std::initializer_list<std::pair<const std::string, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) Set(name, value);
  }
  explicit ScopedEnv(const Values& values) {
    for (const auto& [name, value] : values) Set(name, value);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) Apply(name, value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    Apply(name, value);
  }

 private:
  static void Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  Values saved_;
};

// No proxy settings from the outer environment leak into a test.
inline ScopedEnv::Values NoProxies() {
  return {{"HTTP_PROXY", std::nullopt},  {"http_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
          {"https_proxy", std::nullopt}, {"NO_PROXY", std::nullopt},   {"no_proxy", std::nullopt}};
}

}  // namespace pn::testing
