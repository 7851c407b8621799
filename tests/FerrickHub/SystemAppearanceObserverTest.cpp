/*
 * Checks how dark or light appearance is decided and reported. The desktop portal's stated
 * preference comes first, and the palette of the application or of an observed widget decides when
 * there is none. An observer reports once from the palette while it is being created, then again
 * when the portal's answer arrives or something changes. The portal tests put a fake portal and
 * the observer on separate connections of a private bus, so answers and signals come
 * asynchronously and must be waited for.
 */
#include "FerrickHub/SystemAppearanceObserver.h"

#include "Platform/PrivateSessionBus.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace ferrick::hub;
using ferrick::platform::dbustest::PrivateSessionBus;
namespace dbustest = ferrick::platform::dbustest;

namespace {

// Just the window and its text colour are set, as a contrasting pair; the other roles keep their
// defaults.
QPalette paletteWith(Qt::GlobalColor window, Qt::GlobalColor text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

const QPalette darkPalette = paletteWith(Qt::black, Qt::white);
const QPalette lightPalette = paletteWith(Qt::white, Qt::black);

// A bus connection that is not connected: the portal is simply missing.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("ondrel-no-such-connection"));
}

// Restores the application palette a test changed.
class ApplicationPaletteGuard
{
public:
    ApplicationPaletteGuard() { QApplication::setPalette(lightPalette); }
    ~ApplicationPaletteGuard() { QApplication::setPalette(m_saved); }

private:
    // The member initialiser runs before the constructor's body, so the old palette is saved
    // before the light one replaces it. Every test with this guard thus starts from light.
    QPalette m_saved = QApplication::palette();
};

// Answers Settings.Read for color-scheme like the desktop portal: the value
// wrapped in a variant inside the reply's variant.
class FakeColorSchemePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Left empty, even the right key is answered with an error.
    std::optional<uint> scheme;
    // startPortal replaces this before exporting the object, because the error branch of Read
    // sends its reply through it.
    QDBusConnection connection{QString()};

public Q_SLOTS:
    // The slot's name is the D-Bus method name, so it must keep its capital letter. Qt fills in
    // the trailing message parameter itself; it is not part of the call's arguments.
    QDBusVariant Read(const QString &ns, const QString &key, const QDBusMessage &message)
    {
        if (ns != "org.freedesktop.appearance" || key != "color-scheme" || !scheme) {
            // Marking the reply as delayed stops Qt from sending the return value, so the empty
            // one below never goes out and the caller gets just the error.
            message.setDelayedReply(true);
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
            return {};
        }
        // The return type supplies the outer variant and this inner one holds the number, so a
        // reader has to unwrap twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*scheme)));
    }
};

} // namespace

TEST(SystemAppearanceObserverRule, PortalPreferenceBeforePalette)
{
    struct Row {
        const char *name;
        QVariant scheme;
        const QPalette &palette;
        bool dark;
    };
    // 1 means dark and 2 means light, whatever the palette says. 0, a missing value, an unknown
    // number such as 7 and a value that is no number all leave the decision to the palette.
    const Row rows[] = {
        {"prefers dark over a light palette", QVariant(1u), lightPalette, true},
        {"prefers light over a dark palette", QVariant(2u), darkPalette, false},
        {"no preference, dark palette", QVariant(0u), darkPalette, true},
        {"no preference, light palette", QVariant(0u), lightPalette, false},
        {"portal unknown, dark palette", QVariant(), darkPalette, true},
        {"value not known to us", QVariant(7u), lightPalette, false},
        {"not a number", QVariant(QStringLiteral("dark")), lightPalette, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(SystemAppearanceObserver::isDark(row.scheme, row.palette), row.dark) << row.name;
}

TEST(SystemAppearanceObserverPalette, ReportsAtOnceAndOnApplicationPaletteChanges)
{
    ApplicationPaletteGuard guard;
    // Declared outside the inner scope so that it outlives the observer, whose callback refers to
    // it.
    std::vector<bool> reports;
    {
        SystemAppearanceObserver observer([&](bool dark) { reports.push_back(dark); }, noBus());
        EXPECT_EQ(reports, std::vector<bool>{false}) << "reported once at creation";
        QApplication::setPalette(darkPalette);
        ASSERT_FALSE(reports.empty());
        // The last report is checked and not the number of reports, so the test does not depend on
        // how many notifications one palette change causes.
        EXPECT_TRUE(reports.back());
        EXPECT_TRUE(observer.isDark());
    }
    // Counted after the observer is gone, so that a late report would show as a difference.
    const std::size_t seen = reports.size();
    QApplication::setPalette(lightPalette);
    EXPECT_EQ(reports.size(), seen) << "a destroyed observer reports nothing";
}

TEST(SystemAppearanceObserverPalette, FollowsTheObservedView)
{
    auto view = std::make_unique<QWidget>();
    view->setPalette(lightPalette);
    std::vector<bool> reports;
    SystemAppearanceObserver observer(*view, [&](bool dark) { reports.push_back(dark); }, noBus());
    EXPECT_EQ(reports, std::vector<bool>{false});
    view->setPalette(darkPalette);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back());

    const std::size_t seen = reports.size();
    // The widget dies while its observer is still alive, so the observer must cope with losing it
    // and must not report a change.
    view.reset();
    EXPECT_EQ(reports.size(), seen) << "the view's end is no change";
}

class SystemAppearanceObserverPortalTest : public ::testing::Test
{
protected:
    // One bus serves the whole suite and is stopped after its last test; each test opens its own
    // connections on it.
    static inline std::unique_ptr<PrivateSessionBus> bus;
    static void SetUpTestSuite() { bus = std::make_unique<PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus.reset(); }
    void SetUp() override { ONDREL_REQUIRE_PRIVATE_BUS(bus); }

    QDBusConnection startPortal(FakeColorSchemePortal &portal)
    {
        QDBusConnection c = bus->connect();
        // The order matters: the connection is set before calls can arrive, and the object is
        // registered before the service name, so whoever sees the name also finds the object.
        portal.connection = c;
        EXPECT_TRUE(c.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(c.registerService("org.freedesktop.portal.Desktop"));
        return c;
    }

    static bool sendScheme(QDBusConnection &portalBus, const QString &key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QString("org.freedesktop.appearance") << key << QVariant::fromValue(QDBusVariant(value));
        // True means that the message was queued, not that it was received, so callers still have
        // to wait for the effect.
        return portalBus.send(signal);
    }
};

TEST_F(SystemAppearanceObserverPortalTest, PortalPreferenceWinsAndIsFollowed)
{
    ApplicationPaletteGuard guard;
    FakeColorSchemePortal portal;
    portal.scheme = 1;
    QDBusConnection portalBus = startPortal(portal);

    std::vector<bool> reports;
    SystemAppearanceObserver observer([&](bool dark) { reports.push_back(dark); }, bus->connect());
    // This first report is made during construction from the guard's light palette. The portal's
    // answer, dark, then comes as the second.
    EXPECT_EQ(reports, std::vector<bool>{false}) << "the palette speaks until the portal answers";
    ASSERT_TRUE(dbustest::waitUntil([&] { return reports.size() >= 2; }));
    EXPECT_TRUE(reports.back()) << "the portal prefers dark";

    // Other keys of the namespace change nothing; the preference for light does.
    ASSERT_TRUE(sendScheme(portalBus, QStringLiteral("accent-color"), 2));
    // portal.scheme is still 1, so the observer must use the value carried by the signal; asking
    // the portal again would give dark.
    ASSERT_TRUE(sendScheme(portalBus, QStringLiteral("color-scheme"), 2));
    ASSERT_TRUE(dbustest::waitUntil([&] { return !reports.back(); }));
    // The three are light from the palette, dark from the portal's answer and light from this
    // signal.
    EXPECT_EQ(reports.size(), 3u);

    // "No preference" hands the decision back to the palette.
    QApplication::setPalette(darkPalette);
    EXPECT_FALSE(reports.back()) << "the portal's stated preference still wins";
    ASSERT_TRUE(sendScheme(portalBus, QStringLiteral("color-scheme"), 0));
    // The palette is already dark, so withdrawing the preference alone turns the report to dark.
    ASSERT_TRUE(dbustest::waitUntil([&] { return reports.back(); }));
}

TEST_F(SystemAppearanceObserverPortalTest, WithoutPortalThePaletteDecides)
{
    ApplicationPaletteGuard guard;
    // Set before the observer exists, so its first report is already dark.
    QApplication::setPalette(darkPalette);
    std::vector<bool> reports;
    SystemAppearanceObserver observer([&](bool dark) { reports.push_back(dark); }, bus->connect());
    ASSERT_TRUE(dbustest::waitUntil([&] { return reports.size() >= 2; })) << "the failed read is reported too";
    // The palette gives the first report and the failed read the second. Both are dark, so a
    // report does not imply that the value has changed.
    EXPECT_EQ(reports, (std::vector<bool>{true, true}));
}

#include "SystemAppearanceObserverTest.moc"
