// Locale choice of the plug-in's and the SDK's translation functions.
#include "i18n/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "base/exit.h"
#include "i18n/i18n.h"

namespace pn::i18n {
namespace {

class FakeDetector : public Detector {
 public:
  explicit FakeDetector(std::string locale) : locale_(std::move(locale)) {}
  std::string DetectLocale() const override { return locale_; }
  std::string DetectLanguage() const override { return LanguageOf(locale_); }

 private:
  std::string locale_;
};

TEST(PluginLocale, ChosenFromConfigurationOrSystem) {
  struct Case {
    std::string configured, system, want;
  } cases[] = {
      {"", "de-DE", "de_DE"},      {"", "zh-TW", "zh_Hant"},  // region mapped to script
      {"", "zh-CN", "zh_Hans"},    {"", "zh-MO", "zh_Hans"},  // no mapping: first locale of "zh"
      {"", "pt-PT", "pt_BR"},                                 // language decides
      {"", "sr-Latn-RS", "en_US"},                            // only the first "-" is replaced: no match, "sr" unknown
      {"", "EN-us", "en_US"},                                 // case-insensitive, list spelling
      {"", "", "en_US"},                                      // locale unreadable
      {"fr_FR", "de-DE", "fr_FR"},                            // configured wins
      {"fr-fr", "de-DE", "fr-fr"},                            // ... unchanged, not normalised
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChoosePluginLocale(c.configured, FakeDetector(c.system)), c.want) << c.configured << "/" << c.system;
}

TEST(SystemLocale, ReadFromTheLocaleVariables) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i)
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  struct Case {
    std::optional<std::string> lc_all, lc_messages, lang;
    std::string locale, language;
  } cases[] = {
      {std::nullopt, std::nullopt, "de_DE.UTF-8", "de-DE", "de"},
      {"", "fr_CA.ISO-8859-1@euro", "de_DE", "fr-CA", "fr"},  // first non-empty wins
      {"pt_BR", "fr_FR", "de_DE", "pt-BR", "pt"},
      {"C", std::nullopt, "de_DE", "", ""},  // C and POSIX name no locale
      {std::nullopt, "POSIX", std::nullopt, "", ""},
      {std::nullopt, std::nullopt, "C.UTF-8", "", ""},
      {std::nullopt, std::nullopt, "sr_RS@latin", "sr-RS", "sr"},
      {std::nullopt, std::nullopt, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    const std::optional<std::string>* values[] = {&c.lc_all, &c.lc_messages, &c.lang};
    for (int i = 0; i < 3; ++i) {
      if (*values[i])
        setenv(names[i], (*values[i])->c_str(), 1);
      else
        unsetenv(names[i]);
    }
    SystemLocaleDetector detector;
    EXPECT_EQ(detector.DetectLocale(), c.locale) << c.lang.value_or("-");
    EXPECT_EQ(detector.DetectLanguage(), c.language) << c.lang.value_or("-");
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

TEST(PluginLocale, SupportedListHelpers) {
  EXPECT_EQ(SupportedLocale("zh_tw"), "zh_Hant");
  EXPECT_EQ(SupportedLocale("zh_tw_x"), "");  // exact five-character forms only
  EXPECT_EQ(SupportedLocale("ko_kr"), "ko_KR");
  EXPECT_EQ(DefaultLocaleForLang("ZH"), "zh_Hans");
  EXPECT_EQ(DefaultLocaleForLang("ja"), "ja_JP");
  EXPECT_EQ(DefaultLocaleForLang("zho"), "");  // only two-letter languages match
}

TEST(PluginLocale, EveryChoiceServesTheEnglishTexts) {
  // de_DE's plug-in catalogue is empty and "xx_YY" has none: both fall back to
  // English; fr_FR's catalogue holds the English wording. None may stop.
  for (const char* configured : {"", "fr_FR", "xx_YY", "../../etc/passwd"}) {
    auto t = Init(configured, FakeDetector("de-DE"));
    EXPECT_EQ(t("NAME:", {}), "NAME:") << configured;
    EXPECT_EQ(t("Push service instance {{.InstanceName}} doesnt exist.", {{"InstanceName", "abc"}}),
              "Push service instance abc doesnt exist.")
        << configured;
  }
}

TEST(PluginLocale, FirstCallUsesTheConfiguredSource) {
  int asked = 0;
  SetPluginLocaleSource([&] {
    ++asked;
    return std::string("fr_FR");
  });
  EXPECT_EQ(Tr("Error while retrieving applicationid {{.error}}.", {{"error", pn::Error("boom")}}),
            "Error while retrieving applicationid boom.");
  EXPECT_EQ(Tr("Get Message."), "Get Message.");
  EXPECT_EQ(asked, 1);  // chosen once
  SetPluginLocaleSource(nullptr);
}

TEST(SdkLocale, TfuncPicksTheCatalogue) {
  struct Case {
    std::vector<std::string> sources;
    std::string failed;
  } cases[] = {
      {{"fr_FR"}, "ÉCHEC"},
      {{"de_DE"}, "FEHLGESCHLAGEN"},
      {{""}, "FAILED"},
      {{}, "FAILED"},
      {{"en_US", "fr_FR"}, "FAILED"},   // en_US ends the search
      {{"", "it_IT"}, "NON RIUSCITO"},  // empty sources are skipped
      {{"zh_TW"}, "失敗"},              // region mapped to zh-hant
      {{"zh-SG"}, "失败"},
      {{"zh"}, "失败"},          // bare zh: zh-hans, always
      {{"zh-Hant-HK"}, "失敗"},  // most specific prefix first
      {{"pt_PT"}, "FALHA"},      // falls back to the language
      {{"fr-CA"}, "ÉCHEC"},
      {{"ja_JP.UTF-8"}, "失敗"},
      {{"xx_YY"}, "FAILED"},
      {{"not a locale"}, "FAILED"},
  };
  for (const auto& c : cases) {
    auto t = Tfunc(c.sources);
    EXPECT_EQ(t("FAILED", {}), c.failed) << (c.sources.empty() ? "(none)" : c.sources[0]);
  }
}

TEST(SdkLocale, InstalledFunctionFillsTranslatedTemplates) {
  InstallSdkTranslation("fr_FR");
  EXPECT_EQ(SdkTr("Please enter a number between 1 to {{.Count}}.", {{"Count", 2}}),
            "Entrez un nombre compris entre 1 et 2.");
  EXPECT_EQ(SdkTr("not in any catalogue"), "not in any catalogue");
  InstallSdkTranslation("");
  EXPECT_EQ(SdkTr("FAILED"), "FAILED");
}

TEST(SdkLocale, MissingCatalogueStopsWithStatus2) {
  pn::ExitTrap trap;
  testing::internal::CaptureStderr();
  try {
    loadAsset("i18n/resources/xx_XX.all.json");
    ADD_FAILURE() << "no exit";
  } catch (const pn::ExitCalled& e) {
    EXPECT_EQ(e.status, 2);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Could not load asset 'i18n/resources/xx_XX.all.json': Asset i18n/resources/xx_XX.all.json not found\n");
}

}  // namespace
}  // namespace pn::i18n
