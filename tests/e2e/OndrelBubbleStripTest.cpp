// The bubble's strip as a person and a screen reader meet it, on two displays
// without a notch with the hub on both: the strip pinned to all five modules
// shows each cell's caption and speaks each cell's reading; a recording puts
// "REC" on the dictation cell and, with "Active now", the dictation cell is the
// one the strip shows. The second display's bubble is the one read: the first
// shows the recording's glance as its pill meanwhile.
#include "AccessibleCase.h"
#include "ScreenText.h"
#include "SpeechCase.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 60s;

/// A cell as the strip shows it: its spoken text and the caption drawn under its ring.
struct ShownCell {
    QString spoken;
    QString caption;
};

class OndrelBubbleStrip : public AccessibleCase<SpeechCase<PrivateDesktopTest>>
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.secondMonitor = true;
        return options;
    }

    void SetUp() override
    {
        setUpSpokenCase(true);
        if (HasFatalFailure() || IsSkipped())
            return;
        if (ScreenText::tesseractPath().isEmpty()) {
            if (PrivateDesktop::isRequired())
                FAIL() << "tesseract is not installed";
            GTEST_SKIP() << "tesseract is not installed";
        }
        startAccessibilityBus();
        if (HasFatalFailure())
            return;
        // The hub on every display; the strip pinned to every module.
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.hub.allScreens"), QStringLiteral("-bool"),
                                 QStringLiteral("true")));
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.bubble.strip.mode"), QStringLiteral("-string"),
                                 QStringLiteral("pinned")));
        ASSERT_TRUE(runOnDesktop(macosDir() + QStringLiteral("/ondrel-defaults"),
                                 {QStringLiteral("write"), QStringLiteral("ferrick.bubble.strip.pinned"),
                                  QStringLiteral("-array"), QStringLiteral("dictation"), QStringLiteral("focus"),
                                  QStringLiteral("media"), QStringLiteral("clipboard"), QStringLiteral("system")}));
    }

    /// The second display, where the bubble that is read sits.
    QRect second() { return desktop().monitorGeometries().value(1); }
    bool atSecondsEdge(const QRect &g) { return g.x() + g.width() == second().right() + 1; }

    std::optional<WindowInfo> waitFor(pid_t pid, const std::function<bool(const QRect &)> &matches)
    {
        return windows().waitForWindow(
            [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && matches(w.geometry); }, deadline);
    }

    /// The second display's strip: the one open, or the one the pointer opens
    /// when it rests on the tab.
    std::optional<WindowInfo> openStrip(pid_t pid)
    {
        const auto isStrip = [&](const QRect &g) { return g.width() == 44 + 12 && atSecondsEdge(g); };
        const auto isTab = [&](const QRect &g) { return g.size() == QSize(26, 92) && atSecondsEdge(g); };
        const auto shown = waitFor(pid, [&](const QRect &g) { return isStrip(g) || isTab(g); });
        if (!shown || isStrip(shown->geometry))
            return shown;
        input().moveTo(shown->geometry.center() - QPoint(300, 0));
        input().moveTo(shown->geometry.center());
        return waitFor(pid, isStrip);
    }

    /// The strip's cells, top to bottom, once it shows exactly `spoken`, each
    /// with the caption read off the screen under its ring.
    std::vector<ShownCell> readCells(pid_t pid, const QRect &strip, const QStringList &spoken)
    {
        AccessibleTree &objects = tree(pid);
        std::vector<std::pair<QString, QRect>> cells;
        const bool found = windows().waitUntil(
            [&] {
                cells.clear();
                for (const QString &name : spoken) {
                    std::optional<QRect> box;
                    const auto inStrip = [&](const AccessibleRef &ref) {
                        if (objects.name(ref) != name || !objects.isPressable(ref))
                            return false;
                        box = objects.extents(ref);
                        return box && strip.contains(*box);
                    };
                    if (!objects.find(name, inStrip))
                        return false;
                    cells.emplace_back(name, *box);
                }
                return true;
            },
            deadline);
        if (!found || !waitUntilStill(strip))
            return {};
        std::vector<ShownCell> shown;
        for (const auto &[name, box] : cells) {
            // The caption lies in the cell's lower part, under the ring.
            const QRect caption(box.left() + 2, box.top() + 33, box.width() - 4, box.height() - 33);
            shown.push_back({name, ScreenText::readLine(windows().grab(caption), desktop().rootPath())});
        }
        return shown;
    }

    /// Whether the strip has a pressable cell that speaks `name`.
    bool hasCell(pid_t pid, const QString &name)
    {
        AccessibleTree &objects = tree(pid);
        return objects
            .find(name, [&](const AccessibleRef &ref) { return objects.name(ref) == name && objects.isPressable(ref); })
            .has_value();
    }

    QString sttStatus() { return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("status")).toString(); }
};

void PrintTo(const ShownCell &cell, std::ostream *out)
{
    *out << '"' << cell.spoken.toStdString() << "\" / \"" << cell.caption.toStdString() << '"';
}
bool operator==(const ShownCell &a, const ShownCell &b) { return a.spoken == b.spoken && a.caption == b.caption; }

TEST_F(OndrelBubbleStrip, EveryCellShowsAndSpeaksItsReadingAndARecordingIsWhatIsActiveNow)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("PULSE_SERVER"), m_pulse.server()},
                                          {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));

    // Pinned to every module, the strip reads each one's state at rest.
    std::optional<WindowInfo> strip = openStrip(pid);
    ASSERT_TRUE(strip) << windows().describeAll().toStdString();
    const std::vector<ShownCell> atRest =
        readCells(pid, strip->geometry,
                  {"Dictation", "Focus, a session of 25 minutes", "Media, nothing is playing", "Clipboard", "System"});
    saveScreenshot(QStringLiteral("pinned"));
    EXPECT_EQ(atRest, (std::vector<ShownCell>{{"Dictation", "Voice"},
                                              {"Focus, a session of 25 minutes", "25:00"},
                                              {"Media, nothing is playing", "Media"},
                                              {"Clipboard", "Clips"},
                                              {"System", "System"}}));

    // A recording: the dictation cell reads "REC".
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(windows().waitUntil([&] { return sttStatus() == QStringLiteral("recording"); }, deadline));
    strip = openStrip(pid);
    ASSERT_TRUE(strip) << windows().describeAll().toStdString();
    const std::vector<ShownCell> recording = readCells(
        pid, strip->geometry,
        {"Dictation, recording", "Focus, a session of 25 minutes", "Media, nothing is playing", "Clipboard", "System"});
    saveScreenshot(QStringLiteral("recording"));
    ASSERT_FALSE(recording.empty());
    EXPECT_EQ(recording.front(), (ShownCell{"Dictation, recording", "REC"}));

    // "Active now" (the strip menu's first item) shows the recording alone.
    input().clickAt(strip->geometry.center(), DesktopInput::Button::Right);
    const auto menu = windows().waitForPopupMenu(pid, deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    ASSERT_TRUE(walkMenu(*menu, QStringLiteral("Down"), 1));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    ASSERT_TRUE(windows().waitUntil([&] { return !hasCell(pid, QStringLiteral("System")); }, deadline));
    strip = openStrip(pid);
    ASSERT_TRUE(strip) << windows().describeAll().toStdString();
    const std::vector<ShownCell> active = readCells(pid, strip->geometry, {"Dictation, recording"});
    saveScreenshot(QStringLiteral("active-now"));
    EXPECT_EQ(active, (std::vector<ShownCell>{{"Dictation, recording", "REC"}}));
    for (const char *other : {"Focus, a session of 25 minutes", "Media, nothing is playing", "Clipboard", "System"})
        EXPECT_FALSE(hasCell(pid, QString::fromLatin1(other))) << other;
}

} // namespace

} // namespace ferrick::e2e
