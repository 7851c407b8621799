/*
 * Checks how a string map is read as a battery test command, through one table that pairs each
 * input with the command it must give or with none. The match is exact in letters and case, both
 * for the command word and for its value, so an input that is incomplete or misspelt gives no
 * command instead of a guessed one.
 */
#include "FerrickSysMon/BatteryTestControl.h"

#include <gtest/gtest.h>

using namespace ferrick::sysmon;
using Command = BatteryTestControl::Command;

namespace {

struct ParseCase {
    const char *name;
    // No map and an empty map are separate inputs, and both must give no command.
    std::optional<QMap<QString, QString>> userInfo;
    std::optional<Command> expected;
};

class BatteryTestControlParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(BatteryTestControlParse, ReadsOnlyExactCommands)
{
    EXPECT_EQ(BatteryTestControl::parse(GetParam().userInfo), GetParam().expected);
}

using Map = QMap<QString, QString>;
const QString cmd = QStringLiteral("cmd");
const QString value = QStringLiteral("value");

// A missing value must not be read as false: SuppressWithoutValue expects nothing, while
// SuppressOff expects a command that carries false. A value without a command word gives nothing
// either.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatteryTestControlParse,
    testing::Values(
        ParseCase{"Absent", std::nullopt, std::nullopt}, ParseCase{"Empty", Map{}, std::nullopt},
        ParseCase{"Probe", Map{{cmd, QStringLiteral("probe")}}, Command{Command::Kind::Probe, false}},
        ParseCase{"SuppressOn", Map{{cmd, QStringLiteral("suppressRead")}, {value, QStringLiteral("true")}},
                  Command{Command::Kind::SuppressRead, true}},
        ParseCase{"SuppressOff", Map{{cmd, QStringLiteral("suppressRead")}, {value, QStringLiteral("false")}},
                  Command{Command::Kind::SuppressRead, false}},
        ParseCase{"SuppressWithoutValue", Map{{cmd, QStringLiteral("suppressRead")}}, std::nullopt},
        ParseCase{"SuppressInCapitals", Map{{cmd, QStringLiteral("suppressRead")}, {value, QStringLiteral("TRUE")}},
                  std::nullopt},
        ParseCase{"CommandInOtherCase", Map{{cmd, QStringLiteral("Probe")}}, std::nullopt},
        ParseCase{"UnknownCommand", Map{{cmd, QStringLiteral("reset")}}, std::nullopt},
        ParseCase{"NoCommand", Map{{value, QStringLiteral("true")}}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
