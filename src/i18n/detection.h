#pragma once
// Reading the user's locale from the operating system.
#include <string>

namespace pn::i18n {

class Detector {
 public:
  virtual ~Detector() = default;
  // The user's locale, e.g. "de-DE"; empty when it cannot be read.
  virtual std::string DetectLocale() const = 0;
  // Its language, e.g. "de"; empty when the locale cannot be read.
  virtual std::string DetectLanguage() const = 0;
};

// The locale from LC_ALL, LC_MESSAGES or LANG (the first that is set and not
// empty). "C" and "POSIX" name no locale; the encoding (".UTF-8") and the
// modifier ("@euro") are dropped and "_" becomes "-".
class SystemLocaleDetector : public Detector {
 public:
  std::string DetectLocale() const override;
  std::string DetectLanguage() const override;
};

// The language part of a locale name: cut at the first "." and then at the
// first "-" or "_".
std::string LanguageOf(std::string_view locale);

}  // namespace pn::i18n
