/*
 * Checks the removal of filler words with tables of input, language code and expected text, all
 * run through one parameterised test. Each row becomes a test of its own, named after the row, so
 * a new case needs only a new row.
 */
#include "FerrickSTT/FillerWordRemoval.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

struct FillerCase {
    const char *name;
    // None stands for an unknown language, which is a case of its own and not the same as English.
    std::optional<QString> language;
    QString text;
    QString expected;
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const FillerCase &row, std::ostream *out) { *out << row.name; }

class FillerWordRemovalRemove : public ::testing::TestWithParam<FillerCase>
{
};

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

TEST_P(FillerWordRemovalRemove, RemovesWholeFillerWords)
{
    EXPECT_EQ(FillerWordRemoval::remove(GetParam().text, GetParam().language), GetParam().expected);
}

// Row names become test names, so they must be unique within a suite and hold only letters and
// digits. With no language, "um so, uh so" loses "uh" but keeps "um", while "en-US" and "-en" both
// remove "um".
INSTANTIATE_TEST_SUITE_P(
    English, FillerWordRemovalRemove,
    ::testing::Values(
        FillerCase{"WithPunctuationAfter", std::nullopt, u("Uh, I think, hmm. it works"), u("I think, it works")},
        FillerCase{"TrailingFullStopGoes", std::nullopt, u("so uh."), u("so")},
        FillerCase{"RegionalCodeSelectsEnglish", u("en-US"), u("um so"), u("so")},
        FillerCase{"NoLanguageNoEnglishList", std::nullopt, u("um so, uh so"), u("um so, so")},
        FillerCase{"LeadingHyphenStillEnglish", u("-en"), u("um so"), u("so")},
        FillerCase{"UpperCaseCodeSelectsNothing", u("EN"), u("um so"), u("um so")},
        FillerCase{"OnlyHyphensSelectNothing", u("--"), u("um so"), u("um so")},
        FillerCase{"NotInsideLongerWords", u("en"), u("Hmmm, umbrella ahead"), u("Hmmm, umbrella ahead")},
        FillerCase{"AnyLetterCase", std::nullopt, u("HMM right"), u("right")},
        FillerCase{"OnlyFillers", u("en"), u("uh um. hmm"), u("")},
        FillerCase{"LineBreakRunsFold", std::nullopt, u("one\n uh\ntwo"), u("one two")},
        FillerCase{"TrimsOnlySpacesAndTabs", std::nullopt, u("\nfine\t"), u("\nfine")},
        FillerCase{"German", u("de"), u("äh ja, Ähm gut"), u("ja, gut")},
        FillerCase{"French", u("fr-CA"), u("euh oui"), u("oui")}),
    [](const auto &info) { return std::string(info.param.name); });

// Whole-word matching has to treat Cyrillic letters as letters: "ммм" goes, but "мммда" stays.
INSTANTIATE_TEST_SUITE_P(
    Russian, FillerWordRemovalRemove,
    ::testing::Values(
        FillerCase{"CyrillicFillers", u("ru"), u("Хм, ну ммм. ладно"), u("ну ладно")},
        FillerCase{"CyrillicNotInsideWords", u("ru"), u("хмурый мммда"), u("хмурый мммда")},
        FillerCase{"LatinFillerBesideCyrillic", u("ru"), u("привет uh мир"), u("привет мир")}),
    [](const auto &info) { return std::string(info.param.name); });
