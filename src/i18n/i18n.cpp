#include "i18n/i18n.h"

#include <charconv>
#include <memory>
#include <mutex>
#include <optional>

#include "i18n/detection.h"
#include "i18n/locale.h"

namespace pn::i18n {
namespace {

// The plug-in's function, chosen on first use so that runs that print
// nothing translated (the metadata request) inflate no catalogue.
struct PluginChoice {
  std::mutex mutex;
  std::function<std::string()> source;
  std::optional<TranslateFunc> chosen;
};

PluginChoice& Choice() {
  static PluginChoice choice;
  return choice;
}

std::string LazyPlugin(std::string_view id, const Args& args) {
  TranslateFunc fn;
  {
    PluginChoice& choice = Choice();
    std::lock_guard lock(choice.mutex);
    if (!choice.chosen) choice.chosen = Init(choice.source ? choice.source() : "", SystemLocaleDetector());
    fn = *choice.chosen;
  }
  return fn(id, args);
}

std::string LazySdk(std::string_view id, const Args& args) {
  static const TranslateFunc english = Tfunc({"en_US"});
  return english(id, args);
}

}  // namespace

std::string ArgValue::Text() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::same_as<V, std::string>) {
          return v;
        } else if constexpr (std::same_as<V, bool>) {
          return v ? "true" : "false";
        } else {
          char buf[64];
          auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
          return std::string(buf, end);
        }
      },
      value_);
}

TranslateFunc T = LazyPlugin;
TranslateFunc SdkT = LazySdk;

std::string Tr(std::string_view id, const Args& args) { return T(id, args); }
std::string SdkTr(std::string_view id, const Args& args) { return SdkT(id, args); }

void SetPluginLocaleSource(std::function<std::string()> source) {
  PluginChoice& choice = Choice();
  std::lock_guard lock(choice.mutex);
  choice.source = std::move(source);
  choice.chosen.reset();
}

void InstallSdkTranslation(std::string_view locale) {
  // The catalogues are inflated on first use: most commands print no SDK
  // text, and every command would otherwise pay for them at start-up.
  struct Chosen {
    std::string locale;
    std::once_flag once;
    TranslateFunc fn;
  };
  auto chosen = std::make_shared<Chosen>();
  chosen->locale = std::string(locale);
  SdkT = [chosen](std::string_view id, const Args& args) {
    std::call_once(chosen->once, [&] { chosen->fn = Tfunc({chosen->locale}); });
    return chosen->fn(id, args);
  };
}

}  // namespace pn::i18n
