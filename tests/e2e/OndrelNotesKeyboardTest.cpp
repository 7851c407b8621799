// The Notes tab with the keyboard alone and with a screen reader, in the
// running Ondrel over seeded notes: typing a note leaves the list's rows the
// same objects on the accessibility bus; Tab reaches the folder choice, the
// archive and trash toggles, the list toggle and each row's pin, and Space or
// Return acts on them with the keyboard kept where it was; a row's default
// action opens its note.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "PrivateDesktopTest.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelNotesKeyboard : public PrivateDesktopTest
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // A first run makes notes.db with its tables; the notes go in between.
        OndrelProcess &first = start();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(first.waitUntilCatches(SIGTERM, deadline));
        ASSERT_TRUE(first.terminate());
        ASSERT_TRUE(first.waitForExit(deadline));
        ASSERT_TRUE(runOnNotesDatabase(
            QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES "
                           "('A1FA0000-0000-4000-8000-000000000001', 'alpha', %1 - 300), "
                           "('BE7A0000-0000-4000-8000-000000000002', 'beta', %1 - 200);")
                .arg(double(QDateTime::currentSecsSinceEpoch()), 0, 'f', 0)));
        m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
        if (m_bus->lacksProgram())
            GTEST_SKIP() << m_bus->failure().toStdString();
        ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();
        start();
        ASSERT_FALSE(HasFailure());
        m_tree = std::make_unique<AccessibleTree>(m_bus->address(), m_pid);
        ASSERT_TRUE(openNotes()) << windows().describeAll().toStdString();
        ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: alpha"), deadline));
    }

    void TearDown() override
    {
        m_tree.reset();
        m_bus.reset();
        PrivateDesktopTest::TearDown();
    }

    OndrelProcess &start()
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                             {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        EXPECT_TRUE(ondrel.isStarted());
        m_pid = ondrel.pid();
        EXPECT_TRUE(waitForLaunched(m_pid)) << windows().describeAll().toStdString();
        return ondrel;
    }

    /// Presses the notes shortcut until the panel shows (it is taken a little after launch).
    bool openNotes()
    {
        const pid_t pid = m_pid;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (!input().pressChord(QStringLiteral("alt+super+n")))
                return false;
            if (windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; },
                                        2s))
                return windows().waitUntil([&] { return focusedName().has_value(); }, deadline);
        }
        return false;
    }

    /// The spoken name of the object that has the keyboard, if any (the
    /// deepest one: a container whose focus goes to a child says focused too).
    std::optional<QString> focusedName(AccessibleRef *ref = nullptr)
    {
        const QList<AccessibleRef> found = m_tree->findAll(
            QString(), [&](const AccessibleRef &r) { return m_tree->hasState(r, AccessibleTree::focusedState); });
        if (found.isEmpty())
            return std::nullopt;
        if (ref)
            *ref = found.back();
        return m_tree->name(found.back());
    }

    /// Presses Tab until the object named `name` has the keyboard (at most
    /// `presses` times); the names met on the way are added to `met`.
    bool tabTo(const QString &name, QStringList *met = nullptr, int presses = 40)
    {
        for (int i = 0; i < presses; ++i) {
            const std::optional<QString> before = focusedName();
            if (before == name)
                return true;
            if (!input().pressChord(QStringLiteral("Tab")))
                return false;
            // The keyboard moves on a moment after the key.
            std::optional<QString> now;
            windows().waitUntil([&] { return (now = focusedName()) && now != before; }, 3s);
            if (met && now)
                met->append(*now);
        }
        return focusedName() == name;
    }

    pid_t m_pid = 0;
    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_tree;
};

TEST_F(OndrelNotesKeyboard, TypingANoteLeavesTheRowsTheSameObjectsAndAPinPressedWithTheKeyboardKeepsIt)
{
    const std::optional<AccessibleRef> card = m_tree->find(QStringLiteral("Edit note: alpha"));
    const std::optional<AccessibleRef> pin = m_tree->find(QStringLiteral("Pin note: alpha"));
    const std::optional<AccessibleRef> more = m_tree->find(QStringLiteral("More actions for note: alpha"));
    ASSERT_TRUE(card && pin && more);

    // The editor has the keyboard when the tab opens: the note is typed, kept
    // a pause after the last key, and listed above the others.
    for (const QString &key : {QStringLiteral("g"), QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("m"),
                               QStringLiteral("a")})
        ASSERT_TRUE(input().pressChord(key));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: gamma"), deadline));
    EXPECT_EQ(m_tree->find(QStringLiteral("Edit note: alpha")), card) << "the row was made anew";
    EXPECT_EQ(m_tree->find(QStringLiteral("Pin note: alpha")), pin);
    EXPECT_EQ(m_tree->find(QStringLiteral("More actions for note: alpha")), more);

    // Space on the pin pins the note; the keyboard stays on the pin, now "Unpin".
    ASSERT_TRUE(tabTo(QStringLiteral("Pin note: alpha"))) << focusedName().value_or(QStringLiteral("(nothing)")).toStdString();
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Unpin note: alpha"), deadline));
    AccessibleRef focused;
    EXPECT_TRUE(windows().waitUntil([&] { return focusedName(&focused) == QStringLiteral("Unpin note: alpha"); }, 5s))
        << focusedName().value_or(QStringLiteral("(nothing)")).toStdString();
    EXPECT_EQ(focused, *pin);
    saveScreenshot(QStringLiteral("pinned-with-the-keyboard"));
    // Return unpins it again, the keyboard still there.
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Pin note: alpha"), deadline));
    EXPECT_TRUE(windows().waitUntil([&] { return focusedName() == QStringLiteral("Pin note: alpha"); }, 5s))
        << focusedName().value_or(QStringLiteral("(nothing)")).toStdString();
}

TEST_F(OndrelNotesKeyboard, TabReachesTheViewChoicesAndTheListToggleAndReturnActsOnThem)
{
    QStringList met;
    ASSERT_TRUE(tabTo(QStringLiteral("Show trash"), &met)) << met.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(met.contains(QStringLiteral("All notes. Choose a folder"))) << met.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(met.contains(QStringLiteral("Show archive"))) << met.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    // The trash view: the toggle now reads "Show notes" and keeps the keyboard.
    EXPECT_TRUE(windows().waitUntil([&] { return focusedName() == QStringLiteral("Show notes"); }, deadline))
        << focusedName().value_or(QStringLiteral("(nothing)")).toStdString();
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Trash is empty"), deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: alpha"), deadline));

    // A note of one line, typed in the editor, turns into a list from the keyboard.
    // The search field, then Tab to the editor under it.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+f")));
    ASSERT_TRUE(windows().waitUntil([&] { return focusedName() == QStringLiteral("Search notes"); }, deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
    ASSERT_TRUE(windows().waitUntil([&] { return focusedName() != QStringLiteral("Search notes"); }, deadline));
    for (const QString &key : {QStringLiteral("m"), QStringLiteral("i"), QStringLiteral("l"), QStringLiteral("k")})
        ASSERT_TRUE(input().pressChord(key));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Edit note: milk"), deadline)) << "the typing did not reach the editor";
    met.clear();
    ASSERT_TRUE(tabTo(QStringLiteral("Turn this note into a list"), &met)) << met.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Tick milk"), deadline));
    EXPECT_TRUE(windows().waitUntil([&] { return focusedName() == QStringLiteral("Turn this list back into text"); },
                                    deadline))
        << focusedName().value_or(QStringLiteral("(nothing)")).toStdString();
    saveScreenshot(QStringLiteral("list-toggle-with-the-keyboard"));
}

// Two notes; the lower one, pinned with Return, moves to the top, its row made
// before the other's. Tab from its pin walks on down the list as it reads and
// leaves the tab forward (to the footer or the strip): it never comes round
// inside the tab again.
TEST_F(OndrelNotesKeyboard, TabAfterAPinWalksDownTheListAndLeavesTheTab)
{
    ASSERT_TRUE(tabTo(QStringLiteral("Pin note: alpha"))) << focusedName().value_or(QStringLiteral("(nothing)")).toStdString();
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    ASSERT_TRUE(m_tree->waitFor(QStringLiteral("Unpin note: alpha"), deadline));
    ASSERT_TRUE(windows().waitUntil([&] { return focusedName() == QStringLiteral("Unpin note: alpha"); }, deadline))
        << focusedName().value_or(QStringLiteral("(nothing)")).toStdString();

    const QStringList strip{QStringLiteral("Overview"), QStringLiteral("Focus"),     QStringLiteral("Notes"),
                            QStringLiteral("Dictation"), QStringLiteral("Clipboard"), QStringLiteral("Media"),
                            QStringLiteral("Audio"),    QStringLiteral("Shelf"),     QStringLiteral("Keyboard"),
                            QStringLiteral("Previews"), QStringLiteral("Permissions"),
                            QStringLiteral("Shortcuts and settings"), QStringLiteral("Close panel")};
    QStringList met{QStringLiteral("Unpin note: alpha")};
    bool left = false;
    for (int i = 0; i < 16 && !left; ++i) {
        const std::optional<QString> before = focusedName();
        ASSERT_TRUE(input().pressChord(QStringLiteral("Tab")));
        std::optional<QString> now;
        ASSERT_TRUE(windows().waitUntil([&] { return (now = focusedName()) && now != before; }, 5s))
            << "Tab moved nowhere from " << before.value_or(QStringLiteral("(nothing)")).toStdString();
        ASSERT_FALSE(met.contains(*now)) << "Tab came round inside the tab: " << met.join(QStringLiteral(" | ")).toStdString()
                                         << " | " << now->toStdString();
        met << *now;
        left = strip.contains(*now);
    }
    EXPECT_TRUE(left) << met.join(QStringLiteral(" | ")).toStdString();
    // The rows as they now stand: the pinned note's, then the other's.
    EXPECT_EQ(met.mid(0, 5), (QStringList{QStringLiteral("Unpin note: alpha"),
                                          QStringLiteral("More actions for note: alpha"), QStringLiteral("Edit note: beta"),
                                          QStringLiteral("Pin note: beta"), QStringLiteral("More actions for note: beta")}))
        << met.join(QStringLiteral(" | ")).toStdString();
    saveScreenshot(QStringLiteral("tab-left-the-notes"));
}

TEST_F(OndrelNotesKeyboard, ARowsDefaultActionOpensItsNote)
{
    const std::optional<AccessibleRef> row = m_tree->find(QStringLiteral("Edit note: beta"));
    ASSERT_TRUE(row);
    const QStringList actions = m_tree->actionNames(*row);
    ASSERT_FALSE(actions.isEmpty());
    // What a screen reader runs when the person activates the element: the first action.
    ASSERT_TRUE(m_tree->doAction(*row, actions.front()));
    EXPECT_TRUE(m_tree->waitFor(QStringLiteral("Note being edited"), 10s)) << actions.join(u',').toStdString();
    EXPECT_EQ(actions.front(), QStringLiteral("Press"));
}

} // namespace

} // namespace ferrick::e2e
