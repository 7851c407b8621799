#include "Platform/OwnKeyboardHolds.h"
#include "Platform/x11/QtPopupKeyboardHold.h"

#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using ferrick::platform::OwnKeyboardHolds;
using ferrick::platform::QtPopupKeyboardHold;

// An open menu takes the whole keyboard: it counts as Ondrel's own hold from
// the moment it shows until the last open menu has closed; a plain window
// never does.
TEST(MenuKeyboardHoldTest, OpenMenusHoldTheKeyboardUntilTheLastOneCloses)
{
    OwnKeyboardHolds holds;
    QtPopupKeyboardHold watch(holds);

    QWidget window;
    window.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(holds.isHeld());

    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    QMenu submenu;
    submenu.addAction(QStringLiteral("Inner"));
    menu.popup(QPoint(10, 10));
    EXPECT_TRUE(holds.isHeld());
    submenu.popup(QPoint(40, 40));
    submenu.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(holds.isHeld()) << "the outer menu is still open";

    const auto before = holds.changes();
    menu.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !holds.isHeld(); }, 5000));
    EXPECT_GT(holds.changes(), before);
}
