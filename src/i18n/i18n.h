#pragma once
// The two process-wide translation functions: the plug-in's (`T`) and the
// SDK's (`SdkT`). Both take the identifier (the English text) and optional
// placeholder values for {{.Name}} placeholders. They are function values so
// that tests and start-up can replace them.
//
// The plug-in's T picks its locale on its first call: the configured locale
// from SetPluginLocaleSource when that gives a non-empty text, else the
// system's (LC_ALL, LC_MESSAGES, LANG). The SDK's T is English until
// InstallSdkTranslation is called with the session's locale.
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace pn::i18n {

// A placeholder value: a text, a number, a boolean or an error (which prints
// as its message).
class ArgValue {
 public:
  using Value = std::variant<std::string, std::int64_t, std::uint64_t, double, bool>;

  ArgValue() : value_(std::string()) {}
  ArgValue(const char* s) : value_(std::string(s ? s : "")) {}
  ArgValue(std::string s) : value_(std::move(s)) {}
  ArgValue(std::string_view s) : value_(std::string(s)) {}
  ArgValue(bool b) : value_(b) {}
  ArgValue(const pn::Error& e) : value_(e.message()) {}
  template <std::signed_integral I>
  ArgValue(I i) : value_(static_cast<std::int64_t>(i)) {}
  template <std::unsigned_integral U>
  requires(!std::same_as<U, bool>) ArgValue(U u) : value_(static_cast<std::uint64_t>(u)) {}
  template <std::floating_point F>
  ArgValue(F f) : value_(static_cast<double>(f)) {}

  const Value& value() const { return value_; }
  // The value as a placeholder prints it.
  std::string Text() const;

 private:
  Value value_;
};

using Args = std::map<std::string, ArgValue>;
using TranslateFunc = std::function<std::string(std::string_view id, const Args& args)>;

extern TranslateFunc T;
extern TranslateFunc SdkT;

// Convenience: translate with the current plug-in / SDK function.
std::string Tr(std::string_view id, const Args& args = {});
std::string SdkTr(std::string_view id, const Args& args = {});

// Where the plug-in's T finds the configured locale (the host's "Locale"
// setting) when it chooses its locale on first use. Resets that choice.
void SetPluginLocaleSource(std::function<std::string()> source);

// Replaces the SDK's T with the function for `locale` (empty: English),
// whose catalogues load on its first call. That call stops the program with
// status 2 when a catalogue it needs is unusable.
void InstallSdkTranslation(std::string_view locale);

}  // namespace pn::i18n
