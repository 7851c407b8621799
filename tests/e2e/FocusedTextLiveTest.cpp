// The focused text field as dictation delivery reads it over AT-SPI, against
// real Qt programs on a private desktop with its accessibility bus.
#include "AccessibilityBus.h"
#include "TargetPaths.h"
#include "PrivateDesktopTest.h"

#include "Platform/dbus/AtspiFocusedText.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <chrono>

using namespace ferrick::e2e;
using ferrick::platform::AtspiFocusedText;
using ferrick::platform::FocusedTextReading;

namespace {

using namespace std::chrono_literals;

// The default limit of pumpUntil and the limit of the window waits; a single answer from the probe
// gets 5 s instead.
constexpr auto deadline = 30s;

class FocusedTextLive : public PrivateDesktopTest
{
protected:
    void TearDown() override
    {
        // Undoes startProbe in reverse: the probe goes before the connection it was built on, then
        // the accessibility bus, and the desktop last. A start that stopped early is fine, as
        // resetting an empty pointer does nothing and m_connected guards the disconnect.
        m_probe.reset();
        if (m_connected)
            QDBusConnection::disconnectFromBus(QStringLiteral("focused-text-live"));
        m_bus.reset();
        PrivateDesktopTest::TearDown();
    }

    /// Accessibility on, the probe following the focus on the desktop's bus.
    bool startProbe()
    {
        m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
        if (!m_bus->isRunning()) {
            ADD_FAILURE() << m_bus->failure().toStdString();
            return false;
        }
        QDBusConnection session =
            QDBusConnection::connectToBus(desktop().busAddress(), QStringLiteral("focused-text-live"));
        m_connected = true;
        m_probe = std::make_unique<AtspiFocusedText>(session);
        m_probe->start();
        // Calling start() is not enough: the event loop has to run until the probe says it is
        // following, and false comes back if that takes longer than the deadline.
        return pumpUntil([&] { return m_probe->isFollowing(); });
    }

    // Runs this thread's event loop while waiting, so that callbacks delivered through it can
    // arrive. The condition is called once per round and may act as well as test, which the cases
    // use to click again. It is tested before the clock, so one that already holds succeeds
    // without handling any event; a slow condition can overrun the limit, because the time is only
    // checked between calls.
    static bool pumpUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = deadline)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    }

    // Turns the probe's callback into a return value. Without an answer in 5 s the case is marked
    // as failed but goes on with an empty reading, so callers need no separate error path.
    FocusedTextReading read()
    {
        std::optional<FocusedTextReading> reading;
        m_probe->readFocused(0.5, [&](FocusedTextReading r) { reading = std::move(r); });
        EXPECT_TRUE(pumpUntil([&] { return reading.has_value(); }, 5s)) << "no answer within the deadline";
        return reading.value_or(FocusedTextReading{});
    }

    /// Starts the paste fixture (`--editor` or `--terminal`) and gives it the
    /// keyboard, until the probe has seen a focused element (or `deadline`).
    std::optional<WindowInfo> focusFixture(const QString &mode, const QStringList &more = {})
    {
        QString error;
        m_fixture = desktop().startProgram(QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP), QStringList{mode} + more,
                                           QStringLiteral("paste-fixture"),
                                           {{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}},
                                           &error);
        if (!m_fixture) {
            ADD_FAILURE() << error.toStdString();
            return std::nullopt;
        }
        // The window is matched by process id, because two fixtures can be open at once, as in the
        // password case.
        const pid_t pid = m_fixture->pid();
        const auto window = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.isManaged; }, deadline);
        if (!window)
            return std::nullopt;
        input().clickAt(window->geometry.center());
        // The window is returned whether or not the focus came in time, so a case that depends on
        // the focus has to check for it.
        windows().waitUntil([&] { return windows().hasInputFocus(*window); }, deadline);
        return window;
    }

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AtspiFocusedText> m_probe;
    std::unique_ptr<SpawnedProgram> m_fixture;
    // Set once the named connection has been requested, so TearDown closes it only then.
    bool m_connected = false;
};

} // namespace

TEST_F(FocusedTextLive, ATextFieldIsWritableWithItsTextAndCaret)
{
    ASSERT_TRUE(startProbe());
    const auto window = focusFixture(QStringLiteral("--editor"));
    ASSERT_TRUE(window) << windows().describeAll().toStdString();
    // Focus events reach the probe only once the toolkit has seen its
    // registration: give the field the focus again until one arrives.
    ASSERT_TRUE(pumpUntil([&] {
        if (read().element)
            return true;
        input().clickAt(window->geometry.center());
        return false;
    })) << "no focus event from the fixture";

    for (const QChar c : QStringLiteral("abc"))
        input().pressChord(QString(c));
    FocusedTextReading reading;
    // The keys reach the field asynchronously, so readings such as "a" or "ab" may come first and
    // are simply read again. The last one is kept outside the lambda for the failure message and
    // the checks below.
    ASSERT_TRUE(pumpUntil([&] {
        reading = read();
        return reading.value == QStringLiteral("abc");
    })) << "last value: " << reading.value.value_or(QStringLiteral("<none>")).toStdString();
    // Has to stop the case on failure, since the next lines dereference the element.
    ASSERT_TRUE(reading.element);
    EXPECT_EQ(reading.element->role, QStringLiteral("AXTextField"));
    EXPECT_TRUE(reading.element->valueIsSettable);
    // Three letters of one UTF-16 unit each put the caret at 3, the end of the text.
    EXPECT_EQ(reading.caretUtf16, 3);

    // The outer optional tells whether the callback ran, the inner one whether it brought a value.
    // An answer without a value therefore ends the wait and fails the comparison, rather than
    // looking like no answer.
    std::optional<std::optional<QString>> value;
    m_probe->readValue(0.5, [&](std::optional<QString> v) { value = v; });
    ASSERT_TRUE(pumpUntil([&] { return value.has_value(); }, 5s));
    EXPECT_EQ(*value, QStringLiteral("abc"));
    saveScreenshot(QStringLiteral("focused-text-editor"));
}

TEST_F(FocusedTextLive, APasswordFieldIsKnownAsOneWhileItHasTheFocus)
{
    ASSERT_TRUE(startProbe());
    const auto window = focusFixture(QStringLiteral("--editor"), {QStringLiteral("--password")});
    ASSERT_TRUE(window) << windows().describeAll().toStdString();
    ASSERT_TRUE(pumpUntil([&] {
        if (m_probe->isPasswordFieldFocused())
            return true;
        input().clickAt(window->geometry.center());
        return false;
    })) << "the password field was never named as one";

    // Another program's ordinary field takes the focus: no password field any more.
    std::unique_ptr<SpawnedProgram> password = std::move(m_fixture);
    // This call assigns m_fixture anew; the move above keeps the first program's handle alive
    // meanwhile, so the focus passes between two programs.
    const auto editor = focusFixture(QStringLiteral("--editor"));
    ASSERT_TRUE(editor) << windows().describeAll().toStdString();
    EXPECT_TRUE(pumpUntil([&] {
        // An element is required too, otherwise a moment with nothing focused would already count
        // as having left the password field.
        if (read().element && !m_probe->isPasswordFieldFocused())
            return true;
        input().clickAt(editor->geometry.center());
        return false;
    }));
}

TEST_F(FocusedTextLive, AFieldThatExposesNoTextIsNeitherReadNorRefused)
{
    ASSERT_TRUE(startProbe());
    const auto window = focusFixture(QStringLiteral("--terminal"));
    ASSERT_TRUE(window) << windows().describeAll().toStdString();
    for (const QChar c : QStringLiteral("ls"))
        input().pressChord(QString(c));
    // Whether or not a focus event names the widget, nothing says it takes
    // text or what it holds: dictation then tries the paste and cannot check it.
    const FocusedTextReading reading = read();
    // The value must be absent, not merely empty: an optional holding "" would fail here.
    EXPECT_FALSE(reading.value);
    EXPECT_FALSE(reading.caretUtf16);
    // Both outcomes are accepted; only an element that was named has to show that it is not
    // settable and has no attributes.
    if (reading.element) {
        EXPECT_FALSE(reading.element->valueIsSettable);
        EXPECT_TRUE(reading.element->attributes.isEmpty());
    }
}
