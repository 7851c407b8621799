/*
 * Checks the texts for a microphone choice and for a language code, and the list of rows built
 * from the connected devices. Two parameterised tests run one label function each over a table of
 * inputs and expected texts. A plain test then checks that the rows carry the same texts as the
 * labels, in a fixed order. The shared device list, in which one id stands twice, feeds both
 * microphone tests.
 */
#include "FerrickSettings/SettingsChoiceLabels.h"

#include <gtest/gtest.h>

namespace ferrick::settings {
namespace {

using namespace SettingsChoiceLabels;

// Two entries share the id usb-1 under different names, so a lookup by that id has two candidates.
// The tests expect the first, "Desk microphone", even for the third entry. They also index rows by
// position, so a reordered or longer list changes their numbers.
const QList<InputDevice> devices{
    {QStringLiteral("usb-1"), QStringLiteral("Desk microphone")},
    {QStringLiteral("bt-2"), QStringLiteral("Headset")},
    {QStringLiteral("usb-1"), QStringLiteral("Duplicate id")},
};

struct MicrophoneCase {
    const char *name;
    MicrophoneChoice choice;
    QList<InputDevice> devices;
    QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failed case would be printed as raw bytes instead of its name.
void PrintTo(const MicrophoneCase &row, std::ostream *os) { *os << row.name; }

class MicrophoneLabelTest : public testing::TestWithParam<MicrophoneCase>
{
};

TEST_P(MicrophoneLabelTest, NamesTheChoice)
{
    EXPECT_EQ(microphone(GetParam().choice, GetParam().devices), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, MicrophoneLabelTest,
    testing::Values(MicrophoneCase{"Automatic", MicrophoneChoice::automatic(), devices,
                                   QStringLiteral("Automatic (prefer built-in)")},
                    MicrophoneCase{"SystemDefault", MicrophoneChoice::systemDefault(), devices,
                                   QStringLiteral("System default")},
                    MicrophoneCase{"BuiltIn", MicrophoneChoice::builtIn(), {},
                                   QStringLiteral("This computer's own microphone")},
                    MicrophoneCase{"ConnectedDevice", MicrophoneChoice::device(QStringLiteral("bt-2")), devices,
                                   QStringLiteral("Headset")},
                    MicrophoneCase{"DuplicateIdTakesTheFirst", MicrophoneChoice::device(QStringLiteral("usb-1")),
                                   devices, QStringLiteral("Desk microphone")},
                    MicrophoneCase{"DisconnectedDevice", MicrophoneChoice::device(QStringLiteral("gone")), devices,
                                   QStringLiteral("A microphone that is not connected")},
                    MicrophoneCase{"DeviceWithEmptyList", MicrophoneChoice::device(QStringLiteral("usb-1")), {},
                                   QStringLiteral("A microphone that is not connected")}),
    [](const testing::TestParamInfo<MicrophoneCase> &info) { return std::string(info.param.name); });

TEST(MicrophoneRowsTest, FixedChoicesFirstThenOneRowPerDeviceInOrder)
{
    const QList<MicrophoneRow> empty = microphoneRows({});
    ASSERT_EQ(empty.size(), 3);
    EXPECT_EQ(empty[0], (MicrophoneRow{MicrophoneChoice::automatic(), QStringLiteral("Automatic (prefer built-in)")}));
    EXPECT_EQ(empty[1].choice, MicrophoneChoice::systemDefault());
    EXPECT_EQ(empty[2].choice, MicrophoneChoice::builtIn());

    const QList<MicrophoneRow> rows = microphoneRows(devices);
    // Three fixed rows plus three devices make six, so the first device stands at index 3.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[3], (MicrophoneRow{MicrophoneChoice::device(QStringLiteral("usb-1")), QStringLiteral("Desk microphone")}));
    EXPECT_EQ(rows[4], (MicrophoneRow{MicrophoneChoice::device(QStringLiteral("bt-2")), QStringLiteral("Headset")}));
    // Two devices with one id: two rows with the same choice, both named after the first.
    EXPECT_EQ(rows[5], rows[3]);
}

struct LanguageCase {
    const char *name;
    std::optional<QString> code;
    QString expected;
};

void PrintTo(const LanguageCase &row, std::ostream *os) { *os << row.name; }

class LanguageLabelTest : public testing::TestWithParam<LanguageCase>
{
};

TEST_P(LanguageLabelTest, NamesTheLanguage)
{
    // The code de stands twice, so a lookup has to settle on one name; the table expects the
    // first, German.
    const QList<Language> choices{{QStringLiteral("en"), QStringLiteral("English")},
                                  {QStringLiteral("de"), QStringLiteral("German")},
                                  {QStringLiteral("de"), QStringLiteral("Second German")}};
    EXPECT_EQ(language(GetParam().code, choices), GetParam().expected);
}

// A missing code and an empty one both read as Auto-detect. A code without an exact match comes
// back unchanged: EN does not match en, so its label is EN and not English. The names become parts
// of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Codes, LanguageLabelTest,
    testing::Values(LanguageCase{"Missing", std::nullopt, QStringLiteral("Auto-detect")},
                    LanguageCase{"Empty", QString(), QStringLiteral("Auto-detect")},
                    LanguageCase{"Known", QStringLiteral("en"), QStringLiteral("English")},
                    LanguageCase{"FirstOfTwo", QStringLiteral("de"), QStringLiteral("German")},
                    LanguageCase{"ExactMatchOnly", QStringLiteral("EN"), QStringLiteral("EN")},
                    LanguageCase{"Unknown", QStringLiteral("tlh"), QStringLiteral("tlh")}),
    [](const testing::TestParamInfo<LanguageCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::settings
