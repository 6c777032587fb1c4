/*
 * Keeps every loaded catalogue in one mutex-guarded, process-wide map from normalised language tag
 * to an id-to-translation table, and translates against it. LoadCatalogue parses the whole
 * catalogue before taking the lock, so a bad one leaves the store unchanged. Translate looks up
 * the template under the lock but fills it outside.
 */
#include "i18n/store.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "base/json/parse.h"
#include "base/strings.h"
#include "i18n/template.h"

namespace pn::i18n {
namespace {

struct Store {
  std::mutex mutex;
  // std::less<> lets find take string_view tags and ids without building strings.
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> tables;
};

Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

std::string NormaliseTag(std::string_view locale) {
  std::string tag(locale);
  for (char& c : tag) c = c == '_' ? '-' : AsciiLower(c);
  return tag;
}

// Both slash kinds count: "i18n\\resources\\zh_Hant.all.json" gives "zh-hant".
std::string CatalogueLanguage(std::string_view asset_name) {
  auto slash = asset_name.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? asset_name : asset_name.substr(slash + 1);
  return NormaliseTag(base.substr(0, base.find('.')));
}

pn::Status LoadCatalogue(std::string_view asset_name, std::string_view bytes) {
  std::map<std::string, std::string> entries;
  // Empty or blank bytes skip parsing, and an empty table is still created.
  if (bytes.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    auto fail = [&](const std::string& why) {
      return pn::Fail("failed to unmarshal " + std::string(asset_name) + ": " + why);
    };
    auto doc = json::Parse(bytes);
    if (!doc) return fail(doc.error().message());
    if (!doc->is_array()) return fail("a catalogue is a list of entries");
    for (const auto& item : doc->items()) {
      const json::Value* id = item.is_object() ? item.find("id") : nullptr;
      const json::Value* translation = item.is_object() ? item.find("translation") : nullptr;
      // A missing or null translation is stored as empty, which Translate treats as untranslated;
      // for a duplicate id in one catalogue, the last entry is kept.
      if (!id || !id->is_string() || (translation && !translation->is_string() && !translation->is_null()))
        return fail("an entry needs a text \"id\" and a text \"translation\"");
      entries[id->text()] = translation && translation->is_string() ? translation->text() : "";
    }
  }
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  auto& table = store.tables[CatalogueLanguage(asset_name)];
  // A later catalogue for the same language overwrites matching ids and keeps all other entries.
  for (auto& [id, translation] : entries) table[id] = std::move(translation);
  return {};
}

bool HasEntries(std::string_view tag) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  auto it = store.tables.find(tag);
  return it != store.tables.end() && !it->second.empty();
}

std::string Translate(std::string_view tag, std::string_view id, const Args& args) {
  std::string tmpl(id);
  {
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    auto table = store.tables.find(tag);
    if (table != store.tables.end()) {
      auto entry = table->second.find(id);
      // An empty translation leaves the identifier as the template.
      if (entry != table->second.end() && !entry->second.empty()) tmpl = entry->second;
    }
  }
  // Without "{{" there is nothing to fill, so the template step is skipped.
  if (tmpl.find("{{") == std::string::npos) return tmpl;
  std::string filled = FillTemplate(tmpl, args, tag);
  // An empty result, such as a template that holds only a comment, gives the identifier.
  return filled.empty() ? std::string(id) : filled;
}

TranslateFunc BoundTo(std::string tag) {
  return [tag = std::move(tag)](std::string_view id, const Args& args) { return Translate(tag, id, args); };
}

}  // namespace pn::i18n
