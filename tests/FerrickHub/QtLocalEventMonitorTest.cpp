/*
 * Checks the monitor for events inside the application against real Qt windows and menus. One half
 * presses Escape on a window with a focused field and a shortcut, and looks at who received it
 * while interceptors are registered and after they end. The other half connects the monitor to a
 * notch surface and checks that an open menu keeps the hub from being dismissed, and stops doing
 * so however the menu goes away. An interceptor lives as long as the subscription returned for it,
 * so tests keep that in a variable.
 */
#include "NotchSurfaceFixture.h"

#include "Platform/x11/QtLocalEventMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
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
        // Only listens: returning false lets the field still handle the key, which the typed "a"
        // relies on.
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
        // Belongs to the window, so it fires while the field inside has the focus; its count shows
        // that Escape got past the monitor.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
        QObject::connect(escape, &QShortcut::activated, [this] { ++shortcutRuns; });
        field->installEventFilter(&fieldKeys);
        window->show();
        QApplication::setActiveWindow(window.get());
        // The 30 seconds are an upper limit; the wait ends as soon as the window is active.
        // Without activation neither the focus nor the shortcut would work.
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
    // The lambda captures by reference, so flipping swallow later changes the answer without
    // registering again.
    ferrick::core::Subscription interception = monitor.interceptEscape([&] {
        ++asked;
        return swallow;
    });

    press(Qt::Key_Escape);
    // A lower bound, since Qt can send a ShortcutOverride event ahead of the KeyPress for a single
    // press.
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
    // Would swallow the key if it were still asked; the shortcut count rising from 1 to 2 shows
    // that it is not.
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
        // The first interceptor already swallows, yet the second must still be called, so the
        // monitor may not stop at the first true.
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

namespace {

/// How an open menu leaves the screen.
enum class MenuEnd { Closed, Destroyed, ParentDestroyed };

struct MenuEndCase {
    const char *name;
    MenuEnd end;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const MenuEndCase &row, std::ostream *out) { *out << row.name; }

/// An expanded notch surface whose menu tracking comes from the application's
/// real menus; clicks elsewhere and activations are the fakes'.
class MenuTrackingTest : public ferrick::hub::testsupport::NotchSurfaceFixture,
                         public ::testing::WithParamInterface<MenuEndCase>
{
protected:
    // The fixture's fakes with one exchange: the local event monitor is the real one, so menus
    // opened by Qt reach the surface.
    ferrick::hub::HubPlatformServices liveMenuServices()
    {
        return {screens, panels, globalEvents, frontApp, liveLocal, queue, defaults, &accessibility,
                ferrick::hub::testsupport::ownPid, &systemAccent};
    }

    QtLocalEventMonitor liveLocal;
};

} // namespace

TEST_P(MenuTrackingTest, AMenuThatLeavesTheScreenNoLongerHoldsTheHubOpen)
{
    ferrick::hub::NotchSurface surface(liveMenuServices(), std::nullopt, scheduler, reader);
    int dismissals = 0;
    surface.onResignKeyDismiss = [&] { ++dismissals; };
    surface.present(content(QStringLiteral("A")));
    surface.setExpandedContentProvider([] { return new QLabel(QStringLiteral("panel")); });
    surface.transition(ferrick::core::HubPresentationState::Expanded);
    surface.setExpandedContentActive(true);

    // A row of the panel with its choice menu open.
    auto row = std::make_unique<QWidget>();
    // The row owns the menu, and the QPointer turns null when the menu is destroyed, whether
    // directly or along with the row.
    QPointer<QMenu> menu = new QMenu(row.get());
    menu->addAction(QStringLiteral("Until I turn it off"));
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 30000));
    EXPECT_EQ(surface.menuTrackingDepth(), 1);
    // The same click is sent again after the menu has gone, so the open menu is the only thing
    // that differs between the two.
    globalEvents.sendMouseDown({10, 10});
    EXPECT_EQ(dismissals, 0) << "an open menu holds the hub";

    switch (GetParam().end) {
    case MenuEnd::Closed:
        menu->hide();
        break;
    case MenuEnd::Destroyed:
        // Deleting the menu also removes it from the row's children, so the row does not delete it
        // a second time.
        delete menu.data();
        break;
    case MenuEnd::ParentDestroyed:
        row.reset();
        break;
    }
    // Read with no event processing in between, so the depth has to drop during the hide or the
    // destruction itself.
    EXPECT_EQ(surface.menuTrackingDepth(), 0);
    globalEvents.sendMouseDown({10, 10});
    EXPECT_EQ(dismissals, 1) << "a click outside closes the hub again";
}

// Each name becomes part of a test's name, so it may hold only letters, digits and underscores and
// must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, MenuTrackingTest,
                         ::testing::Values(MenuEndCase{"Closed", MenuEnd::Closed},
                                           MenuEndCase{"DestroyedWhileOpen", MenuEnd::Destroyed},
                                           MenuEndCase{"ParentDestroyedWhileOpen", MenuEnd::ParentDestroyed}),
                         [](const auto &info) { return std::string(info.param.name); });
