#include "i18n/i18n.h"

namespace pn::i18n {
namespace {
std::string Identity(std::string_view id, const Args&) { return std::string(id); }
}  // namespace

std::string ArgValue::Text() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::same_as<V, std::string>)
          return v;
        else if constexpr (std::same_as<V, bool>)
          return v ? "true" : "false";
        else
          return std::to_string(v);
      },
      value_);
}

TranslateFunc T = Identity;
TranslateFunc SdkT = Identity;

std::string Tr(std::string_view id, const Args& args) { return T(id, args); }
std::string SdkTr(std::string_view id, const Args& args) { return SdkT(id, args); }
void SetPluginLocaleSource(std::function<std::string()>) {}
void InstallSdkTranslation(std::string_view) {}

}  // namespace pn::i18n
