#pragma once
// Settings: every host name, URL and credential that the program needs but
// the platform does not hand over comes from an environment variable with a
// built-in default. A variable that is set wins even when it is empty.
#include <optional>
#include <string>
#include <string_view>

namespace pn {

// The value of environment variable `name`, or nullopt when it is unset.
std::optional<std::string> Getenv(const char* name);

// The setting `name`: the variable's value when set (also when empty), else
// `fallback`.
std::string Setting(const char* name, std::string_view fallback);

namespace settings {
// Address of the plug-in's online documentation, printed in command help.
inline constexpr const char* kDocsUrl = "PN_DOCS_URL";
inline constexpr std::string_view kDocsUrlDefault =
    "https://cloud.orbit.example/docs/services/push-notifications?topic=cli";
}  // namespace settings

}  // namespace pn
