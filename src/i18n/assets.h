#pragma once
// Named access to the embedded catalogues. Names may use "/" or "\" as
// separator. Each call inflates the asset it returns and nothing else.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pn::i18n {

// The SDK's catalogues ("i18n/resources/<locale>.all.json").
pn::Result<std::string> Asset(std::string_view name);
std::vector<std::string> AssetNames();

// The plug-in's catalogues ("plugin/i18n/resources/<locale>.all.json").
pn::Result<std::string> PluginAsset(std::string_view name);

// Inflates gzip data.
pn::Result<std::string> Gunzip(std::string_view compressed);

}  // namespace pn::i18n
