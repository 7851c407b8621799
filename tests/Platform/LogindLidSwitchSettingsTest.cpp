// The login manager's lid actions against a login manager of our own on a private bus.
#include "Platform/dbus/LogindLidSwitchSettings.h"

#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

using namespace ferrick::platform;
using ferrick::platform::dbustest::PrivateSessionBus;

namespace {

/// The manager's three lid settings, as the login manager reports them (an
/// unset external-power action comes as an empty text).
class FakeLogindManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_PROPERTY(QString HandleLidSwitch MEMBER onBattery)
    Q_PROPERTY(QString HandleLidSwitchExternalPower MEMBER onExternalPower)
    Q_PROPERTY(QString HandleLidSwitchDocked MEMBER docked)

public:
    // Read directly by the properties above, with no change signal, so a case sets them before the
    // object is put on the bus.
    QString onBattery;
    QString onExternalPower;
    QString docked;
};

// One row: the three texts the manager reports, then the action expected for each in the same
// order.
struct LidCase {
    const char *name;
    const char *onBattery;
    const char *onExternalPower;
    const char *docked;
    LidSwitchAction battery;
    LidSwitchAction external;
    LidSwitchAction dock;
};

// Lets a failure name the row; without it the test library would print the struct's raw bytes.
void PrintTo(const LidCase &c, std::ostream *os)
{
    *os << c.name;
}

class LogindLidSwitchSettingsTest : public ::testing::TestWithParam<LidCase>
{
};

TEST_P(LogindLidSwitchSettingsTest, ReadsTheActionsAnUnsetExternalPowerOneFollowingThePlainOne)
{
    auto bus = std::make_unique<PrivateSessionBus>();
    ONDREL_REQUIRE_PRIVATE_BUS(bus);
    QDBusConnection daemon = bus->connect();
    FakeLogindManager manager;
    manager.onBattery = QString::fromUtf8(GetParam().onBattery);
    manager.onExternalPower = QString::fromUtf8(GetParam().onExternalPower);
    manager.docked = QString::fromUtf8(GetParam().docked);
    // The object goes up before the name is claimed: once the name has an owner calls may arrive,
    // and they need an object to answer them. The export flag is what makes the three texts
    // readable over the bus.
    ASSERT_TRUE(daemon.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                      QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(daemon.registerService(QStringLiteral("org.freedesktop.login1")));

    // The fake lives on this thread and answers only when its events are processed, so creating
    // the settings and asking at once still gives the stock values.
    LogindLidSwitchSettings settings(bus->connect());
    // Stock values until the answer comes (each row differs from them, so the wait ends only with the answer).
    const LidSwitchActions stock = settings.actions();
    EXPECT_EQ(stock.onBattery, LidSwitchAction::Sleep);
    EXPECT_EQ(stock.docked, LidSwitchAction::Ignore);
    // Kept outside the wait so that the failure message can show the actions seen last.
    LidSwitchActions read;
    ASSERT_TRUE(dbustest::waitUntil([&] {
        read = settings.actions();
        return read.onBattery == GetParam().battery && read.onExternalPower == GetParam().external
            && read.docked == GetParam().dock;
    })) << "battery " << int(read.onBattery) << ", external power " << int(read.onExternalPower) << ", docked "
        << int(read.docked);
}

// The unset rows show two different fallbacks. With "ignore" on battery, an empty external-power
// text gives Ignore, the battery action, not a fixed default. With both other texts empty, battery
// falls back to Sleep and docked to Ignore, while external power keeps its own "lock". The last
// row shows that "hibernate" and "poweroff" both count as Sleep.
INSTANTIATE_TEST_SUITE_P(
    Rows, LogindLidSwitchSettingsTest,
    testing::Values(
        LidCase{"IgnoredAndExternalPowerUnset", "ignore", "", "ignore", LidSwitchAction::Ignore,
                LidSwitchAction::Ignore, LidSwitchAction::Ignore},
        LidCase{"SuspendAndExternalPowerUnset", "suspend", "", "ignore", LidSwitchAction::Sleep, LidSwitchAction::Sleep,
                LidSwitchAction::Ignore},
        LidCase{"ExternalPowerSetApart", "suspend", "lock", "suspend", LidSwitchAction::Sleep, LidSwitchAction::Lock,
                LidSwitchAction::Sleep},
        LidCase{"PlainAndDockedUnset", "", "lock", "", LidSwitchAction::Sleep, LidSwitchAction::Lock,
                LidSwitchAction::Ignore},
        LidCase{"Hibernate", "hibernate", "poweroff", "ignore", LidSwitchAction::Sleep, LidSwitchAction::Sleep,
                LidSwitchAction::Ignore}),
    [](const testing::TestParamInfo<LidCase> &i) { return i.param.name; });

// Nobody claims the login manager's name on this bus, so there are no texts to read and all three
// actions must keep their stock values.
TEST(LogindLidSwitchSettings, WithoutTheLoginManagerTheStockActionsStay)
{
    auto bus = std::make_unique<PrivateSessionBus>();
    ONDREL_REQUIRE_PRIVATE_BUS(bus);
    LogindLidSwitchSettings settings(bus->connect());
    QDBusConnection probe = bus->connect();
    ASSERT_TRUE(dbustest::flush(probe));
    // Asked only after the probe's flush, unlike the stock check in the case above, which asks
    // straight after the settings are made.
    const LidSwitchActions actions = settings.actions();
    EXPECT_EQ(actions.onBattery, LidSwitchAction::Sleep);
    EXPECT_EQ(actions.onExternalPower, LidSwitchAction::Sleep);
    EXPECT_EQ(actions.docked, LidSwitchAction::Ignore);
}

} // namespace

#include "LogindLidSwitchSettingsTest.moc"
