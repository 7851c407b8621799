// The editing keys in Ondrel's own text fields, typed as a person types them:
// Ctrl+A selects all, Ctrl+X cuts it to the clipboard, Ctrl+V pastes it back,
// Ctrl+Z takes the paste back, Ctrl+Shift+Z makes it again and Ctrl+C copies,
// in the clipboard's search field and in a note. The fields' text is read as a
// screen reader reads it, the clipboard as another program reads it.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "PrivateDesktopTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

struct FieldRow {
    const char *name;
    /// The shortcut that opens the hub with the field taking the keys.
    const char *shortcut;
};

class OndrelEditingKeys : public PrivateDesktopTest, public ::testing::WithParamInterface<FieldRow>
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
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
        PrivateDesktopTest::TearDown();
    }

    /// Starts Ondrel and presses `shortcut` until the hub panel shows and has
    /// the keyboard (the shortcut is taken a little after launch).
    std::optional<WindowInfo> openPanelWith(const QString &shortcut)
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                             {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        if (!ondrel.isStarted() || !waitForLaunched(ondrel.pid()))
            return std::nullopt;
        const pid_t pid = ondrel.pid();
        m_tree = std::make_unique<AccessibleTree>(m_bus->address(), pid);
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (!input().pressChord(shortcut))
                return std::nullopt;
            const auto panel = windows().waitForWindow(
                [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, 2s);
            if (panel && windows().waitForInputFocus(*panel, deadline))
                return panel;
        }
        return std::nullopt;
    }

    /// Waits until the field reads `expected`; what it read last.
    QString waitForText(const AccessibleRef &field, const QString &expected)
    {
        QString read;
        windows().waitUntil([&] { return (read = m_tree->text(field).value_or(QStringLiteral("<unreadable>"))) == expected; },
                            deadline);
        return read;
    }

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_tree;
};

} // namespace

TEST_P(OndrelEditingKeys, TheSixEditingShortcutsEditTheField)
{
    const QString name = QString::fromLatin1(GetParam().name);
    const auto panel = openPanelWith(QString::fromLatin1(GetParam().shortcut));
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    const auto field = m_tree->waitForFocusedField(deadline);
    ASSERT_TRUE(field) << "no field has the keyboard";

    for (const char *key : {"o", "n", "e", "space", "t", "w", "o"})
        ASSERT_TRUE(input().pressChord(QString::fromLatin1(key)));
    ASSERT_EQ(waitForText(*field, QStringLiteral("one two")), QStringLiteral("one two"));
    saveScreenshot(name + QStringLiteral("-typed"));

    struct Step {
        QStringList chords;
        QString text;
        /// What the clipboard holds after the step; empty: left as it was.
        QString clipboard;
    };
    const Step steps[] = {
        {{QStringLiteral("ctrl+a"), QStringLiteral("ctrl+x")}, QString(), QStringLiteral("one two")},
        {{QStringLiteral("ctrl+v")}, QStringLiteral("one two"), {}},
        {{QStringLiteral("ctrl+z")}, QString(), {}},
        {{QStringLiteral("ctrl+shift+z")}, QStringLiteral("one two"), {}},
    };
    for (const Step &step : steps) {
        for (const QString &chord : step.chords)
            ASSERT_TRUE(input().pressChord(chord));
        EXPECT_EQ(waitForText(*field, step.text), step.text) << "after " << step.chords.join(u' ').toStdString();
        if (!step.clipboard.isEmpty())
            EXPECT_TRUE(windows().waitUntil([&] { return clipboardText() == step.clipboard; }, deadline))
                << "after " << step.chords.join(u' ').toStdString() << " the clipboard holds "
                << clipboardText().toStdString();
    }

    // Copy: another program's copy on the clipboard first, then Ctrl+A, Ctrl+C.
    ASSERT_TRUE(copyToClipboard(QStringLiteral("copied elsewhere")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+c")));
    EXPECT_TRUE(windows().waitUntil([&] { return clipboardText() == u"one two"; }, deadline))
        << "Ctrl+C left the clipboard holding " << clipboardText().toStdString();
    EXPECT_EQ(waitForText(*field, QStringLiteral("one two")), QStringLiteral("one two"));
    saveScreenshot(name + QStringLiteral("-edited"));
}

INSTANTIATE_TEST_SUITE_P(Fields, OndrelEditingKeys,
                         ::testing::Values(FieldRow{"ClipboardSearch", "super+shift+v"}, FieldRow{"Note", "alt+super+n"}),
                         [](const ::testing::TestParamInfo<FieldRow> &info) { return std::string(info.param.name); });

} // namespace ferrick::e2e
