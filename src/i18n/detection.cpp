/*
 * Reads the locale from the first non-empty of three environment variables and trims it to a tag;
 * DetectLanguage reduces that same tag to its language.
 */
#include "i18n/detection.h"

#include <algorithm>

#include "base/settings.h"

namespace pn::i18n {

std::string SystemLocaleDetector::DetectLocale() const {
  std::string value;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = pn::Getenv(name).value_or("");
    if (!value.empty()) break;
  }
  // "de_DE.UTF-8@euro" becomes "de_DE", then "de-DE"; an empty value stays empty.
  value = value.substr(0, value.find_first_of(".@"));
  if (value == "C" || value == "POSIX") return "";
  std::replace(value.begin(), value.end(), '_', '-');
  return value;
}

std::string SystemLocaleDetector::DetectLanguage() const { return LanguageOf(DetectLocale()); }

// "pt_BR.UTF-8" gives "pt"; empty gives empty.
std::string LanguageOf(std::string_view locale) {
  locale = locale.substr(0, locale.find('.'));
  return std::string(locale.substr(0, locale.find_first_of("-_")));
}

}  // namespace pn::i18n
