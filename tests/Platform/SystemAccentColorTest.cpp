/*
 * Checks how colour channels are packed into one RGB number and how the accent colour is read and
 * followed over D-Bus. A fake portal and the reader under test each have their own connection to a
 * private session bus. The test with a portal registers it before making the reader, then changes
 * the colour by sending signals from the portal's connection. Replies and signals arrive later, so
 * the tests wait for a condition before they compare.
 */
#include "Platform/SystemAccentColor.h"
#include "Platform/dbus/PortalAccentColor.h"

#include "PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ferrick::platform;
using dbustest::PrivateSessionBus;

namespace {

// Travels over D-Bus as one structure of three doubles, red, green and blue, by means of the two
// operators below.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

QDBusArgument &operator<<(QDBusArgument &arg, const Rgb &c)
{
    // Without the structure brackets the three doubles would go out as separate values instead of
    // one.
    arg.beginStructure();
    arg << c.r << c.g << c.b;
    arg.endStructure();
    return arg;
}

// Must read the fields in the order in which they were written. qDBusRegisterMetaType needs both
// directions, even for a type that is mostly sent.
const QDBusArgument &operator>>(const QDBusArgument &arg, Rgb &c)
{
    arg.beginStructure();
    arg >> c.r >> c.g >> c.b;
    arg.endStructure();
    return arg;
}

} // namespace

// Specialises a Qt template, so it has to stand at global scope, which is why the unnamed
// namespace is closed and opened again around it. It must also come before the first QVariant that
// holds an Rgb.
Q_DECLARE_METATYPE(Rgb)

namespace {

// Answers Settings.Read like the desktop portal: the value wrapped in a variant
// inside the reply's variant.
class FakePortalSettings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Left empty, the portal answers as one that doesn't know the setting.
    std::optional<Rgb> accent;
    int reads = 0;

public Q_SLOTS:
    // Qt fills in the trailing message parameter itself; callers on the bus see a method with two
    // string arguments.
    QDBusVariant Read(const QString &ns, const QString &key, const QDBusMessage &message)
    {
        ++reads;
        if (ns != "org.freedesktop.appearance" || key != "accent-color" || !accent) {
            // Tells Qt not to send the return value as a reply. Otherwise the caller would get the
            // empty variant below as well as the error.
            message.setDelayedReply(true);
            m_connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(*accent))));
    }

public:
    // startPortal sets this before the object is registered. Error replies go out through it, so
    // it has to be the connection on which the calls arrive.
    QDBusConnection m_connection{QString()};
};

class PortalAccentColorTest : public ::testing::Test
{
protected:
    // Shared by the tests of the suite, which each open their own connections to it.
    static inline std::unique_ptr<PrivateSessionBus> bus;
    static void SetUpTestSuite()
    {
        // Has to happen before an Rgb is sent or received, or Qt would not know how to marshal it.
        qDBusRegisterMetaType<Rgb>();
        bus = std::make_unique<PrivateSessionBus>();
    }
    static void TearDownTestSuite() { bus.reset(); }

    void SetUp() override { ONDREL_REQUIRE_PRIVATE_BUS(bus); }

    // Puts a portal with `accent` on the bus.
    QDBusConnection startPortal(FakePortalSettings &portal)
    {
        QDBusConnection c = bus->connect();
        portal.m_connection = c;
        // The object is registered before the service name, so a client that finds the name also
        // finds the object behind it. The portal still belongs to the caller.
        EXPECT_TRUE(c.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(c.registerService("org.freedesktop.portal.Desktop"));
        // Handed back so that a test can send signals from the connection that owns the portal's
        // name.
        return c;
    }
};

} // namespace

TEST(SystemAccentColor, Pack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char *name;
        double r, g, b;
        std::uint32_t expected;
    };
    // Each channel is scaled by 255 and rounded: 0.5 gives 127.5 and thus 0x80, and 0.2078 gives
    // 52.99 and thus 0x35. One channel out of range discards the whole colour, as the negative row
    // shows. NaN needs its own row because it compares false with both limits.
    const Row rows[] = {
        {"white", 1, 1, 1, 0xFFFFFF},
        {"black", 0, 0, 0, 0x000000},
        {"halves round away from zero", 0.5, 0, 0, 0x800000},
        {"portal blue", 0.2078, 0.5176, 0.8941, 0x3584E4},
        {"unset colour (out of range)", 2, 2, 2, 0x007AFF},
        {"negative channel", -0.1, 0.5, 0.5, 0x007AFF},
        {"not a number", nan, 0, 0, 0x007AFF},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SystemAccentColor::pack(row.r, row.g, row.b), row.expected) << row.name;
}

TEST_F(PortalAccentColorTest, ReadsTheAccentAndFollowsChanges)
{
    FakePortalSettings portal;
    portal.accent = Rgb{0.2078, 0.5176, 0.8941};
    QDBusConnection portalBus = startPortal(portal);

    PortalAccentColor accent(bus->connect());
    EXPECT_EQ(accent.currentHex(), 0x007AFFu) << "the fallback until the portal answers";
    int changes = 0;
    auto sub = accent.observe([&] { ++changes; });
    ASSERT_TRUE(dbustest::waitUntil([&] { return accent.hasAnswered(); }));
    EXPECT_EQ(accent.currentHex(), 0x3584E4u);
    // The first answer counts as a change, because it moves the colour away from the fallback.
    EXPECT_EQ(changes, 1);

    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "SettingChanged");
    signal << QString("org.freedesktop.appearance") << QString("accent-color")
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(Rgb{1, 0, 0})));
    ASSERT_TRUE(portalBus.send(signal));
    ASSERT_TRUE(dbustest::waitUntil([&] { return accent.currentHex() == 0xFF0000u; }));
    EXPECT_EQ(changes, 2);

    // Another key of the namespace changes nothing.
    QDBusMessage other = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                    "org.freedesktop.portal.Settings", "SettingChanged");
    other << QString("org.freedesktop.appearance") << QString("color-scheme") << QVariant::fromValue(QDBusVariant(1u));
    // There is no event to wait for when nothing changes. The next signal leaves on the same
    // connection and so arrives after this one; once it has taken effect, a count of 3 rather than
    // 4 shows that this one was ignored.
    ASSERT_TRUE(portalBus.send(other));
    // An unset colour (out of range) falls back to 007AFF.
    QDBusMessage unset = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                    "org.freedesktop.portal.Settings", "SettingChanged");
    unset << QString("org.freedesktop.appearance") << QString("accent-color")
          << QVariant::fromValue(QDBusVariant(QVariant::fromValue(Rgb{-1, -1, -1})));
    ASSERT_TRUE(portalBus.send(unset));
    ASSERT_TRUE(dbustest::waitUntil([&] { return accent.currentHex() == 0x007AFFu; }));
    EXPECT_EQ(changes, 3);
}

TEST_F(PortalAccentColorTest, NoPortalMeansTheFallback)
{
    PortalAccentColor accent(bus->connect());
    // A failed request must count as an answer too, or this wait would run out.
    ASSERT_TRUE(dbustest::waitUntil([&] { return accent.hasAnswered(); }));
    EXPECT_EQ(accent.currentHex(), 0x007AFFu);
}

#include "SystemAccentColorTest.moc"
