// Embedded catalogues, the message store and placeholder filling.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "base/json/parse.h"
#include "i18n/assets.h"
#include "i18n/i18n.h"
#include "i18n/store.h"
#include "i18n/template.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::i18n {
namespace {

// Keeps file order and returns an empty list for empty bytes without parsing. Each item is
// expected to carry both "id" and "translation".
std::vector<std::pair<std::string, std::string>> Entries(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> out;
  if (bytes.empty()) return out;
  auto doc = json::Parse(bytes);
  EXPECT_TRUE(doc.has_value());
  for (const auto& item : doc->items()) out.emplace_back(item.find("id")->text(), item.find("translation")->text());
  return out;
}

// A multiset is used so that a placeholder repeated in a text must be repeated the same number of
// times in its translation.
std::multiset<std::string> Placeholders(const std::string& text) {
  static const std::regex pattern(R"(\{\{\.\w+\}\})");
  std::multiset<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) out.insert(it->str());
  return out;
}

// In the English catalogue each identifier is its own translation. Every listed catalogue must
// hold the same identifiers in the same order.
TEST(Assets, SdkCataloguesTranslateTheSameIdentifiersFaithfully) {
  auto english = Entries(*Asset("i18n/resources/en_US.all.json"));
  ASSERT_EQ(english.size(), 20u);
  for (const auto& [id, translation] : english) EXPECT_EQ(id, translation);
  // The embedded set holds ten catalogues.
  auto names = AssetNames();
  ASSERT_EQ(names.size(), 10u);
  for (const auto& name : names) {
    auto entries = Entries(*Asset(name));
    ASSERT_EQ(entries.size(), english.size()) << name;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& [id, translation] = entries[i];
      EXPECT_EQ(id, english[i].first) << name;
      // Placeholders, line breaks and a trailing blank must survive translation.
      EXPECT_EQ(Placeholders(translation), Placeholders(id)) << name << ": " << id;
      EXPECT_EQ(std::count(translation.begin(), translation.end(), '\n'), std::count(id.begin(), id.end(), '\n'))
          << name << ": " << id;
      EXPECT_EQ(translation.starts_with('\n'), id.starts_with('\n')) << name << ": " << id;
      EXPECT_EQ(translation.ends_with(' '), id.ends_with(' ')) << name << ": " << id;
    }
  }
}

// English entries from index 27 on are the "added" texts. Those must be translated in every
// locale, while earlier entries stay in English.
TEST(Assets, PluginCataloguesAsListed) {
  // The 27 texts of the first release, then the texts added since.
  constexpr std::size_t kFirst = 27;
  auto english = Entries(*PluginAsset("plugin/i18n/resources/en_US.all.json"));
  std::set<std::string> distinct;
  for (const auto& [id, translation] : english) distinct.insert(id);
  // A duplicate would make the count of distinct identifiers smaller than the count of entries.
  EXPECT_EQ(distinct.size(), english.size()) << "a text listed twice";
  for (const auto& [id, translation] : english) EXPECT_EQ(id, translation);
  std::set<std::string> added;
  for (std::size_t i = kFirst; i < english.size(); ++i) added.insert(english[i].first);
  // fr_FR holds the English wording of the original texts; the texts added
  // since are translated in every catalogue, with the English placeholders.
  const std::string query =
      "A JMESPath `expression` that selects what is printed, for example messageId or message.alert.";
  ASSERT_TRUE(added.contains(query));
  for (const char* locale :
       {"de_DE", "es_ES", "fr_FR", "it_IT", "ja_JA", "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"}) {
    auto entries = Entries(*PluginAsset(std::string("plugin/i18n/resources/") + locale + ".all.json"));
    std::map<std::string, std::string> by_id(entries.begin(), entries.end());
    // Words spelt the same in a language.
    const std::set<std::pair<std::string, std::string>> same = {{"fr_FR", "Messages"}};
    for (const std::string& id : added) {
      ASSERT_TRUE(by_id.contains(id)) << locale << ": " << id;
      if (!same.contains({locale, id})) {
        EXPECT_NE(by_id[id], id) << locale;
      }
      EXPECT_EQ(Placeholders(by_id[id]), Placeholders(id)) << locale << ": " << id;
      // Plural forms that do not parse would print the template itself.
      for (const char* count : {"0", "1", "2", "5"}) {
        Args args;
        // "{{.N}}" minus its first three and last two characters is "N". For example, "{{.Count}}"
        // (ten characters) gives substr(3, 5), which is "Count".
        for (const std::string& name : Placeholders(id)) args[name.substr(3, name.size() - 5)] = count;
        // Any "{{" left over means that a placeholder or a plural call did not resolve, because a
        // malformed template comes back unchanged.
        EXPECT_EQ(FillTemplate(by_id[id], args, NormaliseTag(locale)).find("{{"), std::string::npos)
            << locale << ": " << by_id[id];
      }
    }
    const std::string& translated = by_id[query];
    // The backticks around `expression` must survive translation.
    EXPECT_EQ(std::count(translated.begin(), translated.end(), '`'), 2) << locale;  // the value placeholder
    for (const auto& [id, translation] : entries) {
      // Every entry of a locale must be an English identifier that appears exactly once.
      EXPECT_TRUE(std::count(english.begin(), english.end(), std::pair{id, id}) == 1) << locale << ": " << id;
      if (!added.contains(id)) {
        // Texts from before the added ones are checked in every locale to be identical to their
        // English identifier.
        EXPECT_EQ(translation, id) << locale;
      }
    }
    // Only fr_FR must list every English text; other locales may omit some of the original ones.
    if (std::string(locale) == "fr_FR") {
      EXPECT_EQ(entries.size(), english.size());
    }
  }
}

// Backslashes become slashes before lookup, and the error message shows the normalised name.
TEST(Assets, NamesAcceptEitherSeparator) {
  EXPECT_EQ(Asset("i18n\\resources\\de_DE.all.json").value(), Asset("i18n/resources/de_DE.all.json").value());
  EXPECT_TRUE(PluginAsset("plugin\\i18n/resources\\en_US.all.json").has_value());
  auto missing = Asset("i18n\\resources\\xx.all.json");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing, FailsWith("Asset i18n/resources/xx.all.json not found"));
  // The two sets are separate.
  EXPECT_FALSE(Asset("plugin/i18n/resources/en_US.all.json"));
}

TEST(Assets, GunzipRejectsDamagedData) {
  EXPECT_FALSE(Gunzip("not gzip at all"));
  // Empty input fails rather than giving empty output.
  EXPECT_FALSE(Gunzip(""));
  // A valid header cut short.
  EXPECT_FALSE(Gunzip(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10)));
}

// The language is the file name up to its first dot, lower-cased, with "_" turned into "-". Files
// in different directories or with different suffixes therefore merge into one language.
TEST(Store, LanguageFromFileNameAndMerging) {
  EXPECT_EQ(CatalogueLanguage("i18n/resources/de_DE.all.json"), "de-de");
  EXPECT_EQ(CatalogueLanguage("zh_Hant.all.json"), "zh-hant");
  ASSERT_TRUE(LoadCatalogue("x/qa_QA.all.json", R"([{"id":"a","translation":"A1"},{"id":"b","translation":"B"}])"));
  ASSERT_TRUE(LoadCatalogue("y/qa_QA.test.json", R"([{"id":"a","translation":"A2"}])"));
  EXPECT_EQ(Translate("qa-qa", "a", {}), "A2");  // merged: a later entry replaces
  EXPECT_EQ(Translate("qa-qa", "b", {}), "B");
  // An unknown identifier is returned as itself.
  EXPECT_EQ(Translate("qa-qa", "c", {}), "c");
  // An empty file is accepted and gives the language no entries.
  ASSERT_TRUE(LoadCatalogue("qb_QB.all.json", ""));  // empty file: a table with no entries
  EXPECT_FALSE(HasEntries("qb-qb"));
  EXPECT_TRUE(HasEntries("qa-qa"));
}

TEST(Store, BadCataloguesAreRejected) {
  // The inputs are truncated JSON, an object instead of an array, an entry without "id", and an
  // element that is not an object.
  for (const char* bytes : {"{", "{}", R"([{"translation":"x"}])", R"([1])"}) {
    auto status = LoadCatalogue("bad.all.json", bytes);
    ASSERT_FALSE(status) << bytes;
    EXPECT_THAT(status, FailsWith(::testing::StartsWith("failed to unmarshal bad.all.json: "))) << bytes;
  }
}

// A missing key prints "<no value>", and "{{.}}" prints the whole map sorted by key. An unclosed
// or unsupported action leaves the template unchanged. Evaluating a field of a text returns the
// error text, and "%d" is left as is.
TEST(Template, Filling) {
  struct Case {
    std::string tmpl;
    Args args;
    std::string want;
  } cases[] = {
      {"Push service instance {{.InstanceName}} doesnt exist.",
       {{"InstanceName", "abc"}},
       "Push service instance abc doesnt exist."},
      {"{{.A}} and {{.B}}", {{"A", "x"}}, "x and <no value>"},
      {"n={{.N}} f={{.F}} ok={{.B}}", {{"N", -3}, {"F", 2.5}, {"B", true}}, "n=-3 f=2.5 ok=true"},
      {"err: {{.Error}}", {{"Error", pn::Error("disk full")}}, "err: disk full"},
      {"{{ .A }}{{- .A -}}{{/* note */}}", {{"A", "1"}}, "11"},
      {"{{.}}", {{"B", 2}, {"A", "x"}}, "map[A:x B:2]"},
      {"unclosed {{.A", {{"A", "x"}}, "unclosed {{.A"},
      {"{{if .A}}x{{end}} {{.A}}", {{"A", "x"}}, "{{if .A}}x{{end}} {{.A}}"},  // not ours: unchanged
      {"{{.A.B}}", {{"A", "x"}}, "template: executing at <.A.B>: can't evaluate field B"},
      {"100% {{.A}}", {{"A", "%d"}}, "100% %d"},  // no printf-style pass
  };
  for (const auto& c : cases) EXPECT_EQ(FillTemplate(c.tmpl, c.args), c.want) << c.tmpl;
}

// The first form is the singular. English takes it only for 1 and -1, French also for 0, and
// German uses plural for 21. Japanese, Chinese and Korean have one form, so the last one given is
// used. An unknown language behaves like English, counts given as text are parsed, and "1.0" and
// "" take the plural.
TEST(Template, PluralFormsFollowEachLanguagesRule) {
  const std::string tmpl = R"({{.N}} {{plural .N "request" "requests"}})";
  struct Case {
    std::string tag;
    ArgValue n;
    std::string want;
  } cases[] = {
      {"en-us", 1, "1 request"},
      {"en-us", 0, "0 requests"},
      {"en-us", "2", "2 requests"},  // counts are often handed over as text
      {"de-de", std::uint64_t{1}, "1 request"},
      {"de-de", 21, "21 requests"},
      {"fr-fr", 0, "0 request"},
      {"pt-br", "1", "1 request"},
      {"fr-fr", 2, "2 requests"},
      {"ja-jp", 1, "1 requests"},  // one form: the last given
      {"zh-hant", 1, "1 requests"},
      {"ko-kr", 1, "1 requests"},
      {"xx-yy", 1, "1 request"},
      {"en-us", "1.0", "1.0 requests"},  // not a whole number
      {"en-us", "", " requests"},
      {"en-us", -1, "-1 request"},
  };
  for (const auto& c : cases) EXPECT_EQ(FillTemplate(tmpl, {{"N", c.n}}, c.tag), c.want) << c.tag << " " << c.n.Text();

  // With one form given, it is used for every count. Escaped quotes inside a form are unescaped.
  EXPECT_EQ(FillTemplate(R"({{plural .N "x"}}{{plural .N "a \"b\"" "c"}})", {{"N", 1}}), R"(xa "b")");
  // A missing count selects the last form.
  EXPECT_EQ(FillTemplate(R"({{plural .M "one" "other"}})", {}), "other");  // no value
  // Malformed: the template comes back unchanged.
  for (const char* bad : {R"({{plural .N}})", R"({{plural N "a" "b"}})", R"({{plural .N "a" b}})",
                          R"({{plural .N "a}})", R"({{plural}})"})
    EXPECT_EQ(FillTemplate(bad, {{"N", 1}}), bad);
  // A text that is in no catalogue is still filled using the language's plural rule, so French 0
  // takes the singular.
  EXPECT_EQ(Translate("fr-fr", R"({{.N}} {{plural .N "lot" "lots"}})", {{"N", 0}}), "0 lot");
}

TEST(Template, TranslateFallsBackToTheIdentifier) {
  EXPECT_EQ(Translate("en-us", "Not in a catalogue", {}), "Not in a catalogue");
  EXPECT_EQ(Translate("en-us", "Hi {{.Who}}", {{"Who", "you"}}), "Hi you");
  // When filling gives an empty result, the identifier is returned unfilled instead.
  EXPECT_EQ(Translate("en-us", "{{.Empty}}", {{"Empty", ""}}), "{{.Empty}}");  // empty result
}

}  // namespace
}  // namespace pn::i18n
