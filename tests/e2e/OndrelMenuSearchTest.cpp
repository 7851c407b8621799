// Menu search in the running Ondrel, with the Accessibility grant given
// through ondrel-privacy: with a Qt program with menus in front, Ctrl+F in the
// hub finds a nested item as it is typed and Return presses it (the program
// runs the item's action) and closes the hub; a program already in front when
// Ondrel starts is searched too; with no other program in front, or without the
// grant, the search says so; with the session's accessibility off the grant
// turns it on.
#include "AccessibilityBus.h"
#include "TargetPaths.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>

namespace ferrick::e2e {

namespace {

using namespace std::chrono_literals;

constexpr auto deadline = 30s;

class OndrelMenuSearch : public PrivateDesktopTest
{
protected:
    /// Records the person's Accessibility answer as ondrel-privacy does.
    /// Starts the accessibility bus (turned on for the session or not) and
    /// Ondrel, with the Accessibility grant or without.
    bool startWith(bool accessibilityOn, bool granted = true)
    {
        return startBus(accessibilityOn) && startOndrelWith(granted);
    }

    bool startBus(bool accessibilityOn)
    {
        m_bus = std::make_unique<AccessibilityBus>(desktop(), accessibilityOn);
        if (!m_bus->isRunning())
            ADD_FAILURE() << m_bus->failure().toStdString();
        return m_bus->isRunning();
    }

    bool startOndrelWith(bool granted)
    {
        if (!answerPermission(QStringLiteral("accessibility"), granted))
            return false;
        m_ondrel = startOndrelWithNotch(m_notch);
        return m_ondrel != nullptr;
    }

    /// Clicks the notch and waits for the expanded panel.
    std::optional<WindowInfo> openPanel()
    {
        const pid_t pid = m_ondrel->pid();
        // A click that lands while the notch is still settling is clicked again.
        std::optional<WindowInfo> panel;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!panel && std::chrono::steady_clock::now() < end) {
            input().clickAt(m_notch->geometry.center());
            panel = windows().waitForWindow(
                [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, 10s);
        }
        // Keys go to the panel only once it has the keyboard.
        if (panel && !windows().waitUntil([&] { return windows().hasInputFocus(*panel); }, deadline))
            ADD_FAILURE() << "the panel did not take the keyboard";
        return panel;
    }

    bool panelClosed()
    {
        const pid_t pid = m_ondrel->pid();
        return windows().waitForNoWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    }

    /// Waits for Ondrel to log `text` (its log goes to standard error here).
    bool logged(const QString &text)
    {
        return waitForLineInFile(m_ondrel->standardErrorPath(),
                                 [text](const QString &line) { return line.contains(text); }, deadline)
            .has_value();
    }

    /// Starts the menu fixture, which records pressed items in `record`.
    std::unique_ptr<SpawnedProgram> startFixture(const QString &record)
    {
        QString error;
        auto fixture = desktop().startProgram(QStringLiteral(ONDREL_E2E_MENU_FIXTURE_APP), {record},
                                              QStringLiteral("menu-fixture"),
                                              {{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}},
                                              &error);
        if (!fixture)
            ADD_FAILURE() << error.toStdString();
        return fixture;
    }

    void typeText(const QString &text)
    {
        for (const QChar c : text)
            input().pressChord(QString(c));
    }

    std::unique_ptr<AccessibilityBus> m_bus;
    OndrelProcess *m_ondrel = nullptr;
    std::optional<WindowInfo> m_notch;
};

TEST_F(OndrelMenuSearch, TypingFindsANestedItemAndReturnPressesItAndClosesTheHub)
{
    ASSERT_TRUE(startWith(true));
    const QString record = desktop().rootPath() + QStringLiteral("/pressed");
    QString error;
    const auto fixture = desktop().startProgram(QStringLiteral(ONDREL_E2E_MENU_FIXTURE_APP), {record},
                                                QStringLiteral("menu-fixture"),
                                                {{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}},
                                                &error);
    ASSERT_TRUE(fixture) << error.toStdString();
    const pid_t fixturePid = fixture->pid();
    const auto window = windows().waitForWindow(
        [fixturePid](const WindowInfo &w) { return w.pid == fixturePid && w.isViewable && w.isManaged; }, deadline);
    ASSERT_TRUE(window) << windows().describeAll().toStdString();
    input().clickAt(window->geometry.center()); // the fixture is the application in front
    ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*window); }, deadline));

    ASSERT_TRUE(openPanel()) << windows().describeAll().toStdString();
    input().pressChord(QStringLiteral("ctrl+f"));
    EXPECT_TRUE(logged(QStringLiteral("menus of process %1 read: 9 items").arg(fixturePid)));
    typeText(QStringLiteral("png"));
    // The typed query and the found row, for a person to look at.
    EXPECT_TRUE(logged(QStringLiteral("menu search rows: 1")));
    saveScreenshot(QStringLiteral("menu-search-found"));

    input().pressChord(QStringLiteral("Return"));
    EXPECT_TRUE(waitForLineInFile(record, [](const QString &line) { return line == QStringLiteral("PNG"); }, deadline))
        << "the fixture did not run the item's action";
    EXPECT_TRUE(panelClosed()) << "pressing an item closes the hub";
}

TEST_F(OndrelMenuSearch, AProgramAlreadyInFrontWhenOndrelStartsIsSearched)
{
    ASSERT_TRUE(startBus(true));
    const auto fixture = startFixture(desktop().rootPath() + QStringLiteral("/pressed"));
    ASSERT_TRUE(fixture);
    const pid_t fixturePid = fixture->pid();
    const auto window = windows().waitForWindow(
        [fixturePid](const WindowInfo &w) { return w.pid == fixturePid && w.isViewable && w.isManaged; }, deadline);
    ASSERT_TRUE(window) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*window); }, deadline));

    ASSERT_TRUE(startOndrelWith(true));
    ASSERT_TRUE(openPanel()) << windows().describeAll().toStdString();
    input().pressChord(QStringLiteral("ctrl+f"));
    EXPECT_TRUE(logged(QStringLiteral("menus of process %1 read: 9 items").arg(fixturePid)));
}

TEST_F(OndrelMenuSearch, WithoutTheGrantTheSearchSaysItNeedsIt)
{
    ASSERT_TRUE(startWith(true, false));
    ASSERT_TRUE(openPanel()) << windows().describeAll().toStdString();
    input().pressChord(QStringLiteral("ctrl+f"));
    EXPECT_TRUE(logged(QStringLiteral("menu search status: needsAccess")));
    saveScreenshot(QStringLiteral("menu-search-not-granted"));
}

TEST_F(OndrelMenuSearch, WithNothingElseInFrontTheSearchSaysSo)
{
    ASSERT_TRUE(startWith(true));
    ASSERT_TRUE(openPanel()) << windows().describeAll().toStdString();
    input().pressChord(QStringLiteral("ctrl+f"));
    EXPECT_TRUE(logged(QStringLiteral("menu search status: noApp")));
    saveScreenshot(QStringLiteral("menu-search-no-app"));
}

// A session that starts with accessibility off, as GNOME's does: the grant
// turns it on, and the search no longer says it needs access.
TEST_F(OndrelMenuSearch, WithTheSessionsAccessibilityOffTheGrantTurnsItOn)
{
    ASSERT_TRUE(startWith(false));
    EXPECT_TRUE(logged(QStringLiteral("turned the session's accessibility on for menu search")));
    const QString connection = QStringLiteral("menu-search-test-session");
    QDBusConnection::disconnectFromBus(connection);
    QDBusConnection session = QDBusConnection::connectToBus(desktop().busAddress(), connection);
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    const QDBusMessage answer = session.call(ask);
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    EXPECT_TRUE(answer.arguments().constFirst().value<QDBusVariant>().variant().toBool());
    QDBusConnection::disconnectFromBus(connection);

    ASSERT_TRUE(openPanel()) << windows().describeAll().toStdString();
    input().pressChord(QStringLiteral("ctrl+f"));
    EXPECT_TRUE(logged(QStringLiteral("menu search status: noApp")));
    saveScreenshot(QStringLiteral("menu-search-turned-on"));
}

} // namespace

} // namespace ferrick::e2e
