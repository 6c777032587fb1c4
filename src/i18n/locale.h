#pragma once
// Choosing the locale of the plug-in's and the SDK's translation functions.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/detection.h"
#include "i18n/i18n.h"

namespace pn::i18n {

// The plug-in's locales, in order of preference for a bare language.
inline constexpr std::array<std::string_view, 10> SUPPORTED_LOCALES = {"de_DE", "en_US", "es_ES", "fr_FR",   "it_IT",
                                                                       "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

// Chinese regions to scripts: "zh_cn" -> "zh_Hans" (plug-in form, exact) and
// "zh-cn" -> "zh-hans" (SDK form); empty when `locale` is no such region.
std::string ChineseRegionLocale(std::string_view locale);
std::string ChineseRegionTag(std::string_view tag);

// The supported locale equal to `locale` ignoring case, in the list's own
// spelling, else the Chinese region mapping, else empty.
std::string SupportedLocale(std::string_view locale);
// The first supported locale of the two-letter language `lang`, else empty.
std::string DefaultLocaleForLang(std::string_view lang);

// The plug-in's locale: `configured` when not empty, else the detected one
// matched to the supported list, else "en_US".
std::string ChoosePluginLocale(std::string_view configured, const Detector& detector);

// The plug-in's translation function for the configured locale (empty: the
// system's). Falls back to English when the locale has no catalogue entries.
TranslateFunc Init(std::string_view configured, const Detector& detector);

// The SDK's translation function for the first usable of `sources`; English
// when none has a catalogue. Stops the program (status 2) when a catalogue
// it needs cannot be loaded.
TranslateFunc Tfunc(const std::vector<std::string>& sources);

// Loads one SDK catalogue into the store (once), or stops the program.
void loadAsset(std::string_view name);

}  // namespace pn::i18n
