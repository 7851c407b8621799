/*
 * Puts questions on screen and answers them by button, key, closing or destruction, checking which
 * answer index reaches the callback. The first two tests build a QuestionWindow directly and
 * collect answers in a list that outlives the window, since destroying an unanswered window also
 * answers. The last test goes through QuestionWindow::ask, so it turns the event loop until a
 * visible QuestionWindow shows up among the top-level widgets. There it compares the transient
 * parent with the window that stood beside the question.
 */
#include "FerrickApp/shell/QuestionWindow.h"
#include "BuildTree.h"

#include "FerrickDesign/AccentStore.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QWindow>
#include <QDir>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace ferrick;
using namespace ferrick::app;

namespace {

// Delivers the key press straight to the given widget through sendEvent, before the call returns.
// The window system's focus plays no part, so this works even on a window that was never shown.
void sendKey(QWidget &target, Qt::Key key)
{
    // sendEvent does not take ownership, so an event on the stack is right here; postEvent would
    // need one from the heap.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
}

// One way to answer: what to do to the open window, and the index expected in the callback. The
// index counts through the button titles, so 0 is "Restart now" and 1 is "Later".
struct Way {
    const char *name;
    std::function<void(QuestionWindow &)> answer;
    int chosen;
};

// The shell's own question: "Restart now" is the default, "Later" the cancel answer.
TEST(QuestionWindowTest, EachWayOfAnsweringGivesOneAnswerAndEscapeOrClosingCancels)
{
    // Declared before the accent store built on it, so it is destroyed after it.
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent(defaults, true);
    const QuestionWindow::Question question = QuestionWindow::shellQuestion(
        QStringLiteral("Switch to Bubble?"), QStringLiteral("Restart Ondrel to switch."),
        {QStringLiteral("Restart now"), QStringLiteral("Later")});
    const QList<Way> ways{
        {"Restart now", [](QuestionWindow &w) { w.press(QStringLiteral("Restart now")); }, 0},
        {"Later", [](QuestionWindow &w) { w.press(QStringLiteral("Later")); }, 1},
        {"Return", [](QuestionWindow &w) { sendKey(w, Qt::Key_Return); }, 0},
        {"Return on Later",
         [](QuestionWindow &w) {
             // The button is found by its object name, which equals its title. The key still goes
             // to the window and not to the button, so the expected 1 shows that Return follows
             // the focused button before the default one.
             w.findChild<QWidget *>(QStringLiteral("Later"))->setFocus();
             sendKey(w, Qt::Key_Return);
         },
         1},
        {"Escape", [](QuestionWindow &w) { sendKey(w, Qt::Key_Escape); }, 1},
        {"closing", [](QuestionWindow &w) { w.close(); }, 1},
        {"destroyed unanswered", [](QuestionWindow &) {}, 1},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // Outlives the inner block on purpose: the "destroyed unanswered" row gets its answer from
        // the window's destructor, at the block's closing brace.
        QList<int> answers;
        {
            QuestionWindow window(accent, question, [&](int chosen) { answers.append(chosen); });
            window.show();
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Ondrel"));
            EXPECT_EQ(window.windowModality(), Qt::NonModal);
            EXPECT_EQ(window.messageShown(), QStringLiteral("Switch to Bubble?"));
            EXPECT_EQ(window.buttonTitles(), (QStringList{"Restart now", "Later"}));
            way.answer(window);
            // Still empty for the row that does nothing to the window; its answer comes at the end
            // of the block, so there is no closing to check yet.
            if (!answers.isEmpty()) {
                EXPECT_FALSE(window.isVisible()) << "an answered question closes";
                window.press(QStringLiteral("Restart now")); // a later press is no second answer
            }
        }
        // Comparing the whole list catches a missing answer as well as a second one: after "Later"
        // and the extra press it must be {1}, not {1, 0}.
        EXPECT_EQ(answers, QList<int>{way.chosen});
    }

    // This window is never shown; grab() renders a hidden widget too. The picture is saved for
    // people to look at, and nothing is expected of it.
    QuestionWindow look(accent, question, [](int) {});
    const QString folder = (ferrick::buildtree::binaryDir() + QStringLiteral("/question-window"));
    QDir().mkpath(folder);
    look.grab().save(folder + QStringLiteral("/switch-to-bubble.png"));
}

TEST(QuestionWindowTest, ASingleButtonIsAlsoTheCancelAnswer)
{
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent(defaults, true);
    QList<int> answers;
    {
        QuestionWindow window(accent,
                              QuestionWindow::shellQuestion(QStringLiteral("Couldn't restart. Quit Ondrel and open it "
                                                                           "again."),
                                                            {}, {QStringLiteral("OK")}),
                              [&](int chosen) { answers.append(chosen); });
        // With one button, index 0 is both the default and the cancel answer, so Escape gives 0
        // here where it gave 1 with two buttons.
        sendKey(window, Qt::Key_Escape);
    }
    EXPECT_EQ(answers, QList<int>{0});
}

// One window standing beside the question, and whether the question should become its transient.
struct Beside {
    const char *name;
    Qt::WindowFlags flags;
    // True puts the window where the question would open; false puts it in a corner, clear of it.
    bool overTheMiddle;
    bool shown;
    /// The person acts in it: it holds the focus when the question is asked.
    bool focused;
    // The expected result: the question's transient parent is this window if true, and null if
    // false.
    bool stoodAbove;
};

// A question stands in front of the window it was asked from: the one of
// Ondrel's the person acts in. Raised by a shortcut or the tray's menu while
// the hub is open, it must not open under the hub either: it becomes the
// transient of the window that stays above the others where it would cover
// it, and of no other window.
TEST(QuestionWindowTest, AQuestionStandsInFrontOfTheWindowItWasAskedFromOrThatCoversIt)
{
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent(defaults, true);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The stays-on-top hint is what sets the hub apart from the ordinary window in the rows below:
    // over the middle and without the focus, the hub becomes the parent and the ordinary window
    // does not.
    const Qt::WindowFlags hubFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    const QList<Beside> cases{
        {"the open hub over the middle", hubFlags, true, true, false, true},
        {"the hub, closed", hubFlags, true, false, false, false},
        {"the hub, away from the middle", hubFlags, false, true, false, false},
        {"the hub, away from the middle, asked from", hubFlags, false, true, true, true},
        {"an ordinary window over the middle", Qt::Window, true, true, false, false},
        {"an ordinary window, asked from", Qt::Window, false, true, true, true},
    };
    for (const Beside &beside : cases) {
        SCOPED_TRACE(beside.name);
        QWidget other(nullptr, beside.flags);
        // Either a strip 600 wide over the full height, centred, or a 40 by 40 square in the
        // corner. On a screen 1920 wide starting at 0, the centre is 959 and the strip runs from
        // 659 to 1258.
        other.setGeometry(beside.overTheMiddle ? QRect(screen.center().x() - 300, screen.top(), 600, screen.height())
                                               : QRect(screen.topLeft(), QSize(40, 40)));
        other.setVisible(beside.shown);
        if (beside.focused) {
            other.activateWindow();
        } else {
            // The focus away from Ondrel: on another program, or a menu of the tray.
            QWidget elsewhere;
            // Showing and hiding a second window leaves no window of the application with the
            // focus, even if the one beside it took the focus when shown.
            elsewhere.show();
            elsewhere.hide();
        }
        QCoreApplication::processEvents();
        // Stops the test if the platform did not give the focus as the row wants; the transient
        // parent would then say nothing about this case.
        ASSERT_EQ(QGuiApplication::focusWindow(), beside.focused ? other.windowHandle() : nullptr);
        bool answered = false;
        QuestionWindow::ask(accent,
                            QuestionWindow::shellQuestion(QStringLiteral("Could not rotate minutes.pdf"),
                                                          QStringLiteral("minutes.pdf is locked."), {QStringLiteral("OK")}),
                            [&](int) { answered = true; });
        QuestionWindow *question = nullptr;
        // The question does not have to be up when ask() returns, so the loop gives it up to 100
        // turns of the event loop and ends as soon as a visible one is found.
        for (int turn = 0; turn < 100 && !question; ++turn) {
            QCoreApplication::processEvents();
            for (QWidget *window : QApplication::topLevelWidgets())
                if (auto *asked = qobject_cast<QuestionWindow *>(window); asked && asked->isVisible())
                    question = asked;
        }
        ASSERT_TRUE(question);
        // A widget has a window handle only once its native window exists, and the transient
        // parent is read from that handle.
        ASSERT_TRUE(question->windowHandle());
        EXPECT_EQ(question->windowHandle()->transientParent(),
                  beside.stoodAbove ? other.windowHandle() : static_cast<QWindow *>(nullptr));
        EXPECT_TRUE(question->press(QStringLiteral("OK")));
        EXPECT_TRUE(answered);
        delete question; // closed, and no longer deleted later by the event loop
    }
}

} // namespace
