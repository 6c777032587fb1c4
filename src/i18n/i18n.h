#pragma once
// The two process-wide translation functions: the plug-in's (`T`) and the
// SDK's (`SdkT`). Both take the identifier (the English text) and optional
// placeholder values for {{.Name}} placeholders. They are function values so
// that tests and start-up can replace them.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace pn::i18n {

using Args = std::map<std::string, std::string>;
using TranslateFunc = std::function<std::string(std::string_view id, const Args& args)>;

extern TranslateFunc T;
extern TranslateFunc SdkT;

// Convenience: translate with the current plug-in / SDK function.
std::string Tr(std::string_view id, const Args& args = {});
std::string SdkTr(std::string_view id, const Args& args = {});

}  // namespace pn::i18n
