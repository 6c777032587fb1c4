/*
 * Chooses the locales of the two translation functions and loads their catalogues into the shared
 * store. Init picks one plug-in locale from the configured value or the detector, loads that
 * plug-in catalogue and binds to it only when its table has entries. Tfunc always loads the
 * English SDK catalogue, indexes every SDK asset by normalised locale, and binds to the first
 * asset matching a tag from the sources, trying longer prefixes first. loadAsset loads each SDK
 * catalogue at most once and ends the program with status 2 when it cannot.
 */
#include "i18n/locale.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <mutex>
#include <set>

#include "base/exit.h"
#include "base/strings.h"
#include "i18n/assets.h"
#include "i18n/store.h"

namespace pn::i18n {
namespace {

constexpr std::string_view kPluginPrefix = "plugin/i18n/resources/";
constexpr std::string_view kSdkPrefix = "i18n/resources/";
constexpr std::string_view kSuffix = ".all.json";
constexpr std::string_view kEnglish = "en_US";

// Loads a plug-in catalogue; false when it is missing or unusable.
bool LoadPluginCatalogue(const std::string& locale) {
  // "de_DE" gives "plugin/i18n/resources/de_DE.all.json".
  const std::string name = std::string(kPluginPrefix) + locale + std::string(kSuffix);
  auto bytes = PluginAsset(name);
  // A missing asset, a failed inflate and a malformed catalogue all give false, and the reason is
  // dropped.
  return bytes && LoadCatalogue(name, *bytes).has_value();
}

// A source's language tags: split on ",", ";" and ".", normalised, keeping
// those that look like a language (2 or 3 letters, then alphanumeric parts).
std::vector<std::string> ParseTags(std::string_view source) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  // The loop also runs on the empty piece after a trailing separator, or once for an empty source;
  // such a piece fails the length check and is dropped.
  while (start <= source.size()) {
    auto end = source.find_first_of(",;.", start);
    if (end == std::string_view::npos) end = source.size();
    std::string tag = NormaliseTag(source.substr(start, end - start));
    tag.erase(std::remove_if(tag.begin(), tag.end(), [](unsigned char c) { return std::isspace(c); }), tag.end());
    auto lang_end = tag.find('-');
    std::string_view lang = std::string_view(tag).substr(0, lang_end);
    // "zh-hant-tw" passes; "english" (seven letters), "de-" (trailing dash) and "de--x" (double
    // dash) fail.
    bool known = (lang.size() == 2 || lang.size() == 3) &&
                 std::ranges::all_of(lang, [](unsigned char c) { return std::isalpha(c); }) &&
                 std::ranges::all_of(tag, [](unsigned char c) { return std::isalnum(c) || c == '-'; }) &&
                 !tag.ends_with('-') && tag.find("--") == std::string::npos;
    if (known) tags.push_back(tag);
    // end + 1 steps past the separator; after the last piece it passes source.size() and the loop
    // ends.
    start = end + 1;
  }
  return tags;
}

// "zh-hant-tw" -> "zh", "zh-hant", "zh-hant-tw" (sorted).
std::vector<std::string> Prefixes(const std::string& tag) {
  std::vector<std::string> prefixes;
  for (std::size_t pos = tag.find('-'); pos != std::string::npos; pos = tag.find('-', pos + 1))
    prefixes.push_back(tag.substr(0, pos));
  prefixes.push_back(tag);
  // The prefixes of one tag sort shortest first, because each is a prefix of the next; Tfunc walks
  // the list backward so that the longest is tried first.
  std::sort(prefixes.begin(), prefixes.end());
  return prefixes;
}

}  // namespace

// The match is exact and lower-case only: "zh_CN" gives empty.
std::string ChineseRegionLocale(std::string_view locale) {
  if (locale == "zh_cn" || locale == "zh_sg") return "zh_Hans";
  if (locale == "zh_hk" || locale == "zh_tw") return "zh_Hant";
  return "";
}

std::string ChineseRegionTag(std::string_view tag) {
  if (tag == "zh-cn" || tag == "zh-sg") return "zh-hans";
  if (tag == "zh-hk" || tag == "zh-tw") return "zh-hant";
  return "";
}

// "DE_de" gives "de_DE"; "zh_cn" is not in the list and maps to "zh_Hans".
std::string SupportedLocale(std::string_view locale) {
  for (auto supported : SUPPORTED_LOCALES)
    if (EqualsIgnoreCase(supported, locale)) return std::string(supported);
  return ChineseRegionLocale(locale);
}

// Matches list entries by their first two characters, in list order: "zh" gives "zh_Hans" before
// "zh_Hant", and "deu" gives empty because of its length.
std::string DefaultLocaleForLang(std::string_view lang) {
  const std::string lower = AsciiLower(lang);
  if (lower.size() != 2) return "";
  for (auto supported : SUPPORTED_LOCALES)
    if (supported.substr(0, 2) == lower) return std::string(supported);
  return "";
}

// A configured locale is returned as it is, even when unsupported; Init then falls back to
// English.
std::string ChoosePluginLocale(std::string_view configured, const Detector& detector) {
  if (!configured.empty()) return std::string(configured);
  std::string detected = detector.DetectLocale();
  // Only the first dash changes: "pt-PT" becomes "pt_pt", which is unsupported, so the detector's
  // language "pt" yields "pt_BR".
  if (auto dash = detected.find('-'); dash != std::string::npos) detected[dash] = '_';
  std::string locale = SupportedLocale(AsciiLower(detected));
  if (locale.empty()) locale = DefaultLocaleForLang(detector.DetectLanguage());
  return locale.empty() ? "en_US" : locale;
}

TranslateFunc Init(std::string_view configured, const Detector& detector) {
  // The entry check uses the normalised tag ("de_DE" to "de-de"), which is the table LoadCatalogue
  // fills from the asset's file name.
  const std::string locale = ChoosePluginLocale(configured, detector);
  // The English catalogue maps every text to itself (tests/i18n holds it to
  // that), so English needs no table: a text without one is its own
  // translation. Most runs are English, and inflating and parsing the
  // catalogue was most of start-up's own work.
  if (locale != kEnglish && LoadPluginCatalogue(locale) && HasEntries(NormaliseTag(locale)))
    return BoundTo(NormaliseTag(locale));
  // A configured locale without a catalogue of its own is served in English.
  return BoundTo("en-us");
}

// The lock is held across inflating and parsing, so a second caller for the same name waits and
// then returns early; a name is recorded only after it loads.
void loadAsset(std::string_view name) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> loaded;
  std::lock_guard lock(mutex);
  if (loaded.contains(name)) return;
  auto bytes = Asset(name);
  if (!bytes) {
    std::cerr << "Could not load asset '" << name << "': " << bytes.error().message() << '\n';
    // Ends the process, so no caller sees a partly loaded catalogue.
    pn::Exit(2);
  }
  if (auto status = LoadCatalogue(name, *bytes); !status) {
    std::cerr << "Could not load translations '" << name << "': " << status.error().message() << '\n';
    pn::Exit(2);
  }
  loaded.emplace(name);
}

TranslateFunc Tfunc(const std::vector<std::string>& sources) {
  // The English SDK catalogue loads even when a later source matches, and a failure here stops the
  // program.
  loadAsset(std::string(kSdkPrefix) + "en_US" + std::string(kSuffix));
  TranslateFunc english = BoundTo("en-us");
  // Normalised locale -> asset name; ordered, so a bare "zh" picks zh-hans.
  std::map<std::string, std::string> by_locale;
  for (const auto& name : AssetNames()) {
    std::string_view base = name;
    // With no "/", npos + 1 wraps to 0 and the whole name stays; "i18n/resources/de_DE.all.json"
    // gives the key "de-de".
    base.remove_prefix(base.find_last_of('/') + 1);
    if (base.ends_with(kSuffix)) base.remove_suffix(kSuffix.size());
    // When two assets normalise to the same key, the later one in table order wins.
    by_locale[NormaliseTag(base)] = name;
  }
  for (const auto& source : sources) {
    // Exactly "en_US" ends the search with English, so later sources are never tried.
    if (source.empty()) continue;
    if (source == "en_US") break;
    for (std::string tag : ParseTags(source)) {
      // Only five-character region tags are remapped, e.g. "zh-tw" becomes "zh-hant".
      if (tag.size() == 5)
        if (auto mapped = ChineseRegionTag(tag); !mapped.empty()) tag = mapped;
      auto prefixes = Prefixes(tag);
      // For "fr-ca" with only "fr-fr" present, "fr-ca" matches nothing and "fr" then matches
      // "fr-fr"; within one prefix the smallest key wins.
      for (auto prefix = prefixes.rbegin(); prefix != prefixes.rend(); ++prefix) {
        for (const auto& [locale, name] : by_locale) {
          if (!locale.starts_with(*prefix)) continue;
          loadAsset(name);
          // The first match ends the search; later tags and sources are not tried.
          return BoundTo(locale);
        }
      }
    }
  }
  // No tag of any source matched an asset.
  return english;
}

}  // namespace pn::i18n
