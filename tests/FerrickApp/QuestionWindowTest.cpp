#include "FerrickApp/shell/QuestionWindow.h"
#include "BuildTree.h"

#include "FerrickDesign/AccentStore.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace ferrick;
using namespace ferrick::app;

namespace {

void sendKey(QWidget &target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
}

struct Way {
    const char *name;
    std::function<void(QuestionWindow &)> answer;
    int chosen;
};

// The shell's own question: "Restart now" is the default, "Later" the cancel answer.
TEST(QuestionWindowTest, EachWayOfAnsweringGivesOneAnswerAndEscapeOrClosingCancels)
{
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
        QList<int> answers;
        {
            QuestionWindow window(accent, question, [&](int chosen) { answers.append(chosen); });
            window.show();
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Ondrel"));
            EXPECT_EQ(window.windowModality(), Qt::NonModal);
            EXPECT_EQ(window.messageShown(), QStringLiteral("Switch to Bubble?"));
            EXPECT_EQ(window.buttonTitles(), (QStringList{"Restart now", "Later"}));
            way.answer(window);
            if (!answers.isEmpty()) {
                EXPECT_FALSE(window.isVisible()) << "an answered question closes";
                window.press(QStringLiteral("Restart now")); // a later press is no second answer
            }
        }
        EXPECT_EQ(answers, QList<int>{way.chosen});
    }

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
        sendKey(window, Qt::Key_Escape);
    }
    EXPECT_EQ(answers, QList<int>{0});
}

} // namespace
