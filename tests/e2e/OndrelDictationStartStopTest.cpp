// The Dictation tab's start/stop button with the keyboard alone, in the
// running Ondrel with a model and a private sound server: Space on "Start"
// starts a dictation, and Space again, on the same button now reading "Stop",
// stops it.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"
#include "SpeechCase.h"
#include "WhisperTestModel.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 60s;

class OndrelDictationStartStop : public SpeechCase<PrivateDesktopTest>
{
protected:
    void SetUp() override
    {
        setUpSpokenCase(true);
        if (HasFatalFailure() || IsSkipped())
            return;
        m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
        if (m_bus->lacksProgram())
            GTEST_SKIP() << m_bus->failure().toStdString();
        ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();
    }

    void TearDown() override
    {
        m_tree.reset();
        m_bus.reset();
        SpeechCase<PrivateDesktopTest>::TearDown();
    }

    QString status() { return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("status")).toString(); }

    /// The control a screen reader names exactly `name`.
    std::optional<AccessibleRef> named(const QString &name)
    {
        return m_tree->waitForNamed(name, deadline, [&](const AccessibleRef &ref) { return m_tree->isPressable(ref); });
    }

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_tree;
};

TEST_F(OndrelDictationStartStop, SpaceOnStartThenSpaceAgainStopsTheDictation)
{
    const pid_t pid = startSpeakingOndrel({{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}});
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(windows().waitUntil([&] { return status() == QStringLiteral("idle"); }, deadline));
    m_tree = std::make_unique<AccessibleTree>(m_bus->address(), pid);

    // The hub opened from the keyboard has the keyboard; the Dictation tab is chosen.
    const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), pid, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const std::optional<AccessibleRef> tab = named(QStringLiteral("Dictation"));
    ASSERT_TRUE(tab);
    ASSERT_TRUE(m_tree->doAction(*tab, QStringLiteral("Press")));
    const std::optional<AccessibleRef> start = named(QStringLiteral("Start dictating"));
    ASSERT_TRUE(start) << "the Dictation tab did not show";
    ASSERT_TRUE(m_tree->doAction(*start, QStringLiteral("SetFocus")));
    ASSERT_TRUE(windows().waitUntil([&] { return m_tree->hasState(*start, AccessibleTree::focusedState); }, 10s));
    ASSERT_TRUE(windows().waitForInputFocus(*panel, deadline));

    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_TRUE(windows().waitUntil([&] { return status() == QStringLiteral("recording"); }, deadline)) << status().toStdString();
    const std::optional<AccessibleRef> stop = named(QStringLiteral("Stop dictating"));
    ASSERT_TRUE(stop);
    EXPECT_EQ(*stop, *start) << "the button was made anew";
    EXPECT_TRUE(m_tree->hasState(*stop, AccessibleTree::focusedState)) << "the keyboard left the button";
    saveScreenshot(QStringLiteral("recording"));

    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_TRUE(windows().waitUntil([&] { return status() != QStringLiteral("recording"); }, deadline))
        << "Space did not stop the dictation";
    EXPECT_TRUE(named(QStringLiteral("Start dictating")).has_value());
    saveScreenshot(QStringLiteral("stopped"));
}

} // namespace

} // namespace ferrick::e2e
