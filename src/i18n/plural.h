#pragma once
// Plural forms by each language's own rule, for the {{plural .N "one" "other"}}
// action of the translation templates.
#include <cstdint>
#include <string_view>

namespace pn::i18n {

enum class PluralCategory { kOne, kOther };

// The category of the count `n` in the language of `tag` ("de-de", "fr-fr",
// "ja-jp"): one for exactly 1 in English, German, Spanish, Italian (and any
// language not listed); for 0 and 1 in French and Brazilian Portuguese;
// never in Japanese, Korean and Chinese, which have one form.
PluralCategory PluralOf(std::string_view tag, std::uint64_t n);

}  // namespace pn::i18n
