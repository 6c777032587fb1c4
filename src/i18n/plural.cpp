/*
 * Picks one of two plural categories from the tag's language part alone: "fr-fr" with 0 gives one,
 * while "de-de" with 0 gives other.
 */
#include "i18n/plural.h"

namespace pn::i18n {

PluralCategory PluralOf(std::string_view tag, std::uint64_t n) {
  std::string_view language = tag.substr(0, tag.find('-'));
  if (language == "ja" || language == "ko" || language == "zh") return PluralCategory::kOther;
  if (language == "fr" || language == "pt") return n <= 1 ? PluralCategory::kOne : PluralCategory::kOther;
  return n == 1 ? PluralCategory::kOne : PluralCategory::kOther;
}

}  // namespace pn::i18n
