// A panel bound to the theme draws the toolkit's own controls (editing menus,
// submenus, scroll bars) in the theme's light or dark appearance, and follows
// a change of theme mode while a menu is open. A shared parentless menu (the
// status menu) takes the look of the window it is shown for, whichever
// window has the keyboard.
#include "FerrickHub/ThemeWindowAppearance.h"

#include "FerrickDesign/AccentStore.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/x11/QtPanelWindow.h"
#include "Platform/x11/QtWindowAppearance.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ferrick::hub {
namespace {

const core::Rect primary{{0, 0}, {1512, 982}};

/// The mean lightness (0 … 255) of what `widget` draws.
int meanLightness(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    if (image.isNull())
        return -1;
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    return int(sum / (qint64(image.width()) * image.height()));
}

struct Panel {
    platform::QtPanelWindow window{[] { return primary; }};
    QLineEdit *field = nullptr;
    QScrollBar *bar = nullptr;

    Panel()
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        field = new QLineEdit(QStringLiteral("search"));
        bar = new QScrollBar(Qt::Vertical);
        bar->setRange(0, 100);
        bar->setFixedSize(14, 120);
        layout->addWidget(field);
        layout->addWidget(bar);
        window.setContentWidget(content);
        window.setFrame({{100, 100}, {300, 200}}, false);
    }

    /// The field's own editing menu, open beside the field.
    std::unique_ptr<QMenu> openEditingMenu()
    {
        std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        menu->popup(QPoint(120, 120));
        return menu;
    }
};

TEST(PanelAppearance, ABoundPanelsMenusAndScrollBarsFollowTheThemeWhileOpen)
{
    platform::MemoryDefaultsStore defaults;
    design::AccentStore store(defaults, false);
    store.appearance().setMode(design::ThemeMode::Dark);
    Panel panel;
    const core::Subscription binding = ThemeWindowAppearance::bind(panel.window, store);
    panel.window.orderFrontRegardless();

    const std::unique_ptr<QMenu> menu = panel.openEditingMenu();
    ASSERT_TRUE(menu->isVisible());
    auto *submenu = new QMenu(QStringLiteral("More"), menu.get());
    submenu->addAction(QStringLiteral("Item"));
    submenu->popup(QPoint(140, 140));
    EXPECT_LT(meanLightness(*menu), 90) << "the dark hub's editing menu is drawn dark";
    EXPECT_LT(meanLightness(*submenu), 90) << "a submenu takes its menu's appearance";
    EXPECT_LT(meanLightness(*panel.bar), 110) << "the scroll bar is drawn dark";

    // A light mode chosen while the menu is open: the same menu, without reopening.
    store.appearance().setMode(design::ThemeMode::Light);
    EXPECT_GT(meanLightness(*menu), 170);
    EXPECT_GT(meanLightness(*submenu), 170);
    EXPECT_GT(meanLightness(*panel.bar), 170);
    menu->hide();

    // Back to dark: a menu opened anew is dark again.
    store.appearance().setMode(design::ThemeMode::Dark);
    const std::unique_ptr<QMenu> again = panel.openEditingMenu();
    EXPECT_LT(meanLightness(*again), 90);
}

TEST(PanelAppearance, AnUnboundPanelAndAPopupWithItsOwnPaletteKeepTheirLook)
{
    platform::MemoryDefaultsStore defaults;
    design::AccentStore store(defaults, false);
    store.appearance().setMode(design::ThemeMode::Dark);
    Panel unbound;
    unbound.window.orderFrontRegardless();
    const std::unique_ptr<QMenu> plain = unbound.openEditingMenu();
    EXPECT_GT(meanLightness(*plain), 170) << "only bound panels change the desktop's look";

    Panel bound;
    const core::Subscription binding = ThemeWindowAppearance::bind(bound.window, store);
    bound.window.orderFrontRegardless();
    QMenu own(bound.field);
    own.addAction(QStringLiteral("Item"));
    QPalette light = QApplication::style()->standardPalette();
    own.setPalette(light);
    own.popup(QPoint(120, 120));
    EXPECT_GT(meanLightness(own), 170) << "a palette chosen by the menu's maker stays";
}

TEST(PanelAppearance, ASharedMenuTakesTheLookOfTheWindowItIsShownForWhoeverHasTheFocus)
{
    platform::MemoryDefaultsStore defaults;
    design::AccentStore darkStore(defaults, false);
    darkStore.appearance().setMode(design::ThemeMode::Dark);
    platform::MemoryDefaultsStore lightDefaults;
    design::AccentStore lightStore(lightDefaults, false);
    lightStore.appearance().setMode(design::ThemeMode::Light);
    Panel dark;
    Panel light;
    const core::Subscription darkBinding = ThemeWindowAppearance::bind(dark.window, darkStore);
    const core::Subscription lightBinding = ThemeWindowAppearance::bind(light.window, lightStore);
    dark.window.orderFrontRegardless();
    light.window.orderFrontRegardless();

    // Parentless, with a parentless submenu, as the status menu and its
    // panel-style and keep-awake submenus are.
    QMenu shared;
    shared.addAction(QStringLiteral("Settings"));
    QMenu submenu(QStringLiteral("Keep awake"));
    submenu.addAction(QStringLiteral("For an hour"));
    shared.addMenu(&submenu);

    struct Showing {
        const char *what;
        Panel *shownFor;
        Panel *focused; ///< the window with the keyboard; null: another program's
        bool expectDark;
    };
    const Showing showings[] = {
        {"for the dark panel, another program focused", &dark, nullptr, true},
        {"for the dark panel, the light one focused", &dark, &light, true},
        {"for the light panel, the dark one focused", &light, &dark, false},
        {"for no window (the tray), the dark panel focused", nullptr, &dark, false},
        {"for the dark panel again", &dark, nullptr, true},
    };
    for (const Showing &showing : showings) {
        SCOPED_TRACE(showing.what);
        if (showing.focused) {
            showing.focused->window.widget()->activateWindow();
            showing.focused->field->setFocus();
        } else if (QWidget *active = QApplication::activeWindow()) {
            active->clearFocus();
            QApplication::setActiveWindow(nullptr);
        }
        platform::QtWindowAppearance::belongsTo(shared, showing.shownFor ? showing.shownFor->field : nullptr);
        shared.popup(QPoint(200, 200));
        ASSERT_TRUE(shared.isVisible());
        submenu.popup(QPoint(300, 220));
        if (showing.expectDark) {
            EXPECT_LT(meanLightness(shared), 90);
            EXPECT_LT(meanLightness(submenu), 90) << "the submenu goes with its menu";
        } else {
            EXPECT_GT(meanLightness(shared), 170);
            EXPECT_GT(meanLightness(submenu), 170) << "the submenu goes with its menu";
        }
        submenu.hide();
        shared.hide();
    }

    // Shown again without naming a window: the toolkit's look, not the last one's.
    platform::QtWindowAppearance::belongsTo(shared, dark.field);
    shared.popup(QPoint(200, 200));
    shared.hide();
    shared.popup(QPoint(200, 200));
    EXPECT_GT(meanLightness(shared), 170);
}

} // namespace
} // namespace ferrick::hub
