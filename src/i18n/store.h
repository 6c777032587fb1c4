#pragma once
// The process-wide message store: per language tag (e.g. "de-de"), a table
// from message identifier to translation. Both catalogue sets load into it;
// it only grows.
#include <string>
#include <string_view>

#include "base/error.h"
#include "i18n/i18n.h"

namespace pn::i18n {

// "de_DE" -> "de-de": lower case, "_" turned into "-".
std::string NormaliseTag(std::string_view locale);

// The catalogue's language: the file name's part before the first ".",
// normalised ("i18n/resources/de_DE.all.json" -> "de-de").
std::string CatalogueLanguage(std::string_view asset_name);

// Adds a catalogue's entries to its language's table (creating the table even
// when the catalogue is empty). Fails with "failed to unmarshal <name>: ..."
// when the bytes are not a catalogue.
pn::Status LoadCatalogue(std::string_view asset_name, std::string_view bytes);

// Whether the store has a table for `tag` with at least one entry.
bool HasEntries(std::string_view tag);

// Translates `id` with the table of `tag`: the entry's translation or else
// the identifier, with placeholders filled; an empty result gives `id`.
std::string Translate(std::string_view tag, std::string_view id, const Args& args);

// A translation function bound to `tag`.
TranslateFunc BoundTo(std::string tag);

}  // namespace pn::i18n
