#include "Platform/x11/QtLocalEventMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using ferrick::platform::QtLocalEventMonitor;

namespace {

/// Remembers the keys pressed in the widget it watches.
class KeyRecorder : public QObject
{
public:
    QList<int> keys;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent *>(event)->key());
        return false;
    }
};

/// A window with a focused field and an Escape shortcut, the way a panel or a
/// dialog of ours takes Escape; keys are pressed on the window, as the
/// window system delivers them.
class EscapeInterceptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        field = new QLineEdit(window.get());
        (new QVBoxLayout(window.get()))->addWidget(field);
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
        QObject::connect(escape, &QShortcut::activated, [this] { ++shortcutRuns; });
        field->installEventFilter(&fieldKeys);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 30000));
        field->setFocus(Qt::OtherFocusReason);
    }

    void press(Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }

    std::unique_ptr<QWidget> window;
    QLineEdit *field = nullptr;
    KeyRecorder fieldKeys;
    int shortcutRuns = 0;
    QtLocalEventMonitor monitor;
};

} // namespace

TEST_F(EscapeInterceptionTest, ASwallowedEscapeReachesNoShortcutNorWidgetAndALetThroughOneDoes)
{
    bool swallow = true;
    int asked = 0;
    ferrick::core::Subscription interception = monitor.interceptEscape([&] {
        ++asked;
        return swallow;
    });

    press(Qt::Key_Escape);
    EXPECT_GE(asked, 1);
    EXPECT_EQ(shortcutRuns, 0);
    EXPECT_FALSE(fieldKeys.keys.contains(Qt::Key_Escape));

    // Other keys are never asked about and reach the field.
    asked = 0;
    press(Qt::Key_A);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(field->text(), QStringLiteral("a"));

    swallow = false;
    press(Qt::Key_Escape);
    EXPECT_GE(asked, 1);
    EXPECT_EQ(shortcutRuns, 1) << "an Escape let through goes on to the window's shortcut";

    // Once the interception ends, Escape is not asked about.
    interception.reset();
    asked = 0;
    swallow = true;
    press(Qt::Key_Escape);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(shortcutRuns, 2);
}

TEST_F(EscapeInterceptionTest, EveryInterceptorIsAskedAndOneSwallowingIsEnough)
{
    int firstAsked = 0;
    int secondAsked = 0;
    ferrick::core::Subscription first = monitor.interceptEscape([&] {
        ++firstAsked;
        return true;
    });
    ferrick::core::Subscription second = monitor.interceptEscape([&] {
        ++secondAsked;
        return false;
    });

    press(Qt::Key_Escape);
    EXPECT_GE(firstAsked, 1);
    EXPECT_GE(secondAsked, 1) << "each interceptor hears the press (each may cancel something)";
    EXPECT_EQ(shortcutRuns, 0);
}
