// The battery and lid readers over the power daemon's last report.
#include "Platform/PowerSupplyReaders.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ferrick::platform;

namespace {

// Hands out whatever the test last stored in current. The readers are built over a reference to
// it, so a test can edit the fields between two reads and expect the next read to follow.
class StatePowerSupply final : public PowerSupply
{
public:
    PowerSupplyState state() const override { return current; }
    PowerSupplyState current;
};

// Takes a QVariant rather than a double so that a row can supply a percentage that is not a number
// at all, such as a word.
PowerSupplyState batteryAt(const QVariant &percentage, bool onBattery = true)
{
    PowerSupplyState state;
    state.known = true;
    state.onBattery = onBattery;
    state.battery = QVariantMap{{QStringLiteral("Percentage"), percentage}};
    return state;
}

TEST(PowerSupplyBatteryReader, RoundsHalvesUpClampsAndDropsWhatIsNoNumber)
{
    // Each row pairs a state with the expected on-battery flag and whole percentage. 2.5 becomes 3
    // and 2.4 becomes 2, while 104 and -3 are clamped to 100 and 0. NaN and a word lose the
    // percentage but keep the flag.
    const struct {
        const char *name;
        PowerSupplyState state;
        PowerSourceSnapshot snapshot;
    } cases[] = {
        {"two and a half", batteryAt(2.5), {true, 3}},
        {"two point four", batteryAt(2.4), {true, 2}},
        {"over full", batteryAt(104.0), {true, 100}},
        {"below empty", batteryAt(-3.0), {true, 0}},
        {"not a number", batteryAt(std::nan("")), {true, std::nullopt}},
        {"a word", batteryAt(QStringLiteral("full")), {true, std::nullopt}},
        {"on line power", batteryAt(57.0, false), {false, 57}},
        {"no battery", [] {
             // Known, but with an empty battery map: the power source is still reported, without a
             // percentage.
             PowerSupplyState s;
             s.known = true;
             s.onBattery = true;
             return s;
         }(), {true, std::nullopt}},
        {"the daemon never answered", PowerSupplyState{}, {false, std::nullopt}},
    };
    for (const auto &c : cases) {
        StatePowerSupply supply;
        supply.current = c.state;
        EXPECT_EQ(PowerSupplyBatteryReader(supply).read(), c.snapshot) << c.name;
    }
}

TEST(PowerSupplyLidReader, TakesTheLidAndPowerFromTheDaemonAndAsksForActionsAndDisplaysOnEachRead)
{
    StatePowerSupply supply;
    // These are the opposite of the stock actions checked at the end for battery and docked, so a
    // reader that ignored its action source would fail.
    LidSwitchActions actions{LidSwitchAction::Ignore, LidSwitchAction::Ignore, LidSwitchAction::Sleep};
    int displays = 2;
    // Both lambdas capture by reference, so the later edits to actions and displays show whether a
    // read asks again or reuses old answers.
    PowerSupplyLidReader reader(supply, [&] { return actions; }, [&] { return displays; });

    // Before the daemon answers: no lid, not on power.
    LidEnvironment read = reader.read();
    EXPECT_FALSE(read.hasLid);
    EXPECT_FALSE(read.onACPower);

    supply.current.known = true;
    supply.current.lidIsPresent = true;
    // linePowerOnline is still unset here, which leaves this flag to decide the power state.
    supply.current.onBattery = false;
    read = reader.read();
    EXPECT_TRUE(read.hasLid);
    EXPECT_TRUE(read.onACPower) << "without a line-power device, not on battery means on power";
    EXPECT_EQ(read.externalDisplayCount, 2);
    EXPECT_EQ(read.onBatteryAction, LidSwitchAction::Ignore);
    EXPECT_EQ(read.onExternalPowerAction, LidSwitchAction::Ignore);
    EXPECT_EQ(read.dockedAction, LidSwitchAction::Sleep);

    // A line-power device that reports offline wins over the manager's flag.
    supply.current.linePowerOnline = false;
    actions.onExternalPower = LidSwitchAction::Lock;
    // A negative count must come back as zero displays.
    displays = -1;
    read = reader.read();
    EXPECT_FALSE(read.onACPower);
    EXPECT_EQ(read.onExternalPowerAction, LidSwitchAction::Lock);
    EXPECT_EQ(read.externalDisplayCount, 0);

    // Without the two sources: stock actions, no displays.
    read = PowerSupplyLidReader(supply, {}, {}).read();
    // The supply is the same as before; just the two callables are empty.
    EXPECT_EQ(read.externalDisplayCount, 0);
    EXPECT_EQ(read.onBatteryAction, LidSwitchAction::Sleep);
    EXPECT_EQ(read.dockedAction, LidSwitchAction::Ignore);
}

TEST(PowerSupplyReaders, NamesOfOutputsAndActions)
{
    // "edp-2" shows that case is ignored, and "LVDS1" that no hyphen is needed after the prefix.
    // In the second list the empty name counts as not built in.
    for (const char *name : {"eDP-1", "edp-2", "LVDS1", "DSI-1"})
        EXPECT_TRUE(isBuiltInOutputName(QString::fromUtf8(name))) << name;
    for (const char *name : {"HDMI-1", "DP-2", "VGA-1", "Virtual-1", ""})
        EXPECT_FALSE(isBuiltInOutputName(QString::fromUtf8(name))) << name;
    EXPECT_EQ(lidSwitchActionFromText(QStringLiteral("ignore")), LidSwitchAction::Ignore);
    EXPECT_EQ(lidSwitchActionFromText(QStringLiteral("lock")), LidSwitchAction::Lock);
    // Every text in this list, including the power-off ones and the empty string, maps to Sleep.
    for (const char *text : {"suspend", "hibernate", "hybrid-sleep", "suspend-then-hibernate", "poweroff", "halt", ""})
        EXPECT_EQ(lidSwitchActionFromText(QString::fromUtf8(text)), LidSwitchAction::Sleep) << text;
}

} // namespace
