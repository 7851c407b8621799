/*
 * Checks the Edit menu: its items and shortcuts, its installation on a window, and the delivery of
 * an action to the widget that should perform it. An action starts at the focused widget and
 * climbs through its parents until one can carry it out; the return value tells whether any could.
 * The fixture therefore needs a window that is really active, because without application focus
 * there is no starting point. Actions are started through the menu, by a direct call and by a key
 * press.
 */
#include "FerrickHub/StandardEditMenu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace ferrick::hub;
namespace Edit = ferrick::hub::StandardEditMenu;

namespace {

// A container that can select all, holding a button that cannot: the action
// must travel from the focused button up to it.
class SelectingPanel : public QWidget
{
    Q_OBJECT

public:
    int selectAllCalls = 0;

public Q_SLOTS:
    // Being a slot of a Q_OBJECT class places this in the meta-object, where it can be found by
    // name without knowing the type.
    void selectAll() { ++selectAllCalls; }
};

class StandardEditMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window is the parent of the field and the button and deletes them, so the raw
        // pointers are valid as long as it lives. Each test gets a new window, with its call count
        // at 0.
        window = std::make_unique<SelectingPanel>();
        auto *layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        button = new QPushButton(QStringLiteral("Go"), window.get());
        layout->addWidget(field);
        layout->addWidget(button);
        window->show();
        QApplication::setActiveWindow(window.get());
        // QApplication::focusWidget() reports a widget only in the active window, so the tests
        // cannot go on before activation. The wait gives up after 30 seconds.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 30000));
    }

    void focus(QWidget *widget)
    {
        // In an inactive window this would merely note the widget for later, which the check below
        // would reveal.
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    // Triggers the menu's action titled `title`.
    static void trigger(QMenu *menu, const QString &title)
    {
        // The first match is triggered and ends the search, so the failure below is reached just
        // when no title fits.
        for (QAction *action : menu->actions())
            if (action->text() == title)
                return action->trigger();
        FAIL() << "no item " << title.toStdString();
    }

    std::unique_ptr<SelectingPanel> window;
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;
};

} // namespace

TEST(StandardEditMenuItems, TitlesKeysAndOrder)
{
    struct Row {
        const char *title;
        QKeySequence shortcut;
        Edit::Action action;
    };
    const Row rows[] = {
        {"Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), Edit::Action::Undo},
        {"Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), Edit::Action::Redo},
        {"Cut", QKeySequence(Qt::CTRL | Qt::Key_X), Edit::Action::Cut},
        {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C), Edit::Action::Copy},
        {"Paste", QKeySequence(Qt::CTRL | Qt::Key_V), Edit::Action::Paste},
        {"Select All", QKeySequence(Qt::CTRL | Qt::Key_A), Edit::Action::SelectAll},
    };
    const QList<Edit::Item> &items = Edit::items();
    ASSERT_EQ(items.size(), std::size(rows));
    // The caller owns the menu returned by make, unlike the one from install, which the tests
    // leave alone.
    std::unique_ptr<QMenu> menu(Edit::make());
    EXPECT_EQ(menu->title(), QStringLiteral("Edit"));
    // Both sizes are asserted, not just expected, because the loop indexes all three lists with
    // the same i.
    ASSERT_EQ(menu->actions().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].title);
        EXPECT_EQ(items[int(i)].title, QString::fromUtf8(rows[i].title));
        EXPECT_EQ(items[int(i)].shortcut(), rows[i].shortcut);
        EXPECT_EQ(items[int(i)].action, rows[i].action);
        EXPECT_EQ(menu->actions()[int(i)]->text(), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(menu->actions()[int(i)]->shortcut(), rows[i].shortcut);
    }
}

TEST_F(StandardEditMenuTest, InstallingTwiceKeepsTheFirstMenu)
{
    QMenu *first = Edit::install(*window);
    ASSERT_NE(first, nullptr);
    // The items are added to the window as its own actions, one each, which lets their shortcuts
    // work while the menu is closed.
    EXPECT_EQ(window->actions().size(), Edit::items().size());
    EXPECT_EQ(Edit::install(*window), first);
    EXPECT_EQ(window->actions().size(), Edit::items().size()) << "a second install adds nothing";
}

TEST_F(StandardEditMenuTest, ItemsActOnTheFocusedTextField)
{
    QMenu *menu = Edit::install(*window);
    focus(field);
    field->insert(QStringLiteral("hello"));

    // The steps build on each other: Copy and Cut need this selection, Undo and Redo need the cut,
    // and Paste needs the clipboard text. Redo leaves the field empty, so two pastes give exactly
    // "hellohello".
    trigger(menu, QStringLiteral("Select All"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));

    trigger(menu, QStringLiteral("Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    trigger(menu, QStringLiteral("Cut"));
    EXPECT_EQ(field->text(), QString());
    trigger(menu, QStringLiteral("Undo"));
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
    trigger(menu, QStringLiteral("Redo"));
    EXPECT_EQ(field->text(), QString());
    trigger(menu, QStringLiteral("Paste"));
    trigger(menu, QStringLiteral("Paste"));
    EXPECT_EQ(field->text(), QStringLiteral("hellohello"));
}

TEST_F(StandardEditMenuTest, ActionTravelsUpToAParentThatCanPerformIt)
{
    Edit::install(*window);
    focus(button);
    EXPECT_TRUE(Edit::sendToFocusedWidget(Edit::Action::SelectAll));
    EXPECT_EQ(window->selectAllCalls, 1);
    // The text field could paste, but it is a sibling of the button and not one of its parents, so
    // the search never gets there.
    EXPECT_FALSE(Edit::sendToFocusedWidget(Edit::Action::Paste)) << "nobody on the way can paste";

    // The key equivalent reaches the same place through the window's shortcut.
    QTest::keyClick(button, Qt::Key_A, Qt::ControlModifier);
    // The count goes from 1 to 2. This relies on the install above, which gave the window its
    // shortcuts.
    EXPECT_EQ(window->selectAllCalls, 2);
}

TEST(StandardEditMenuFocus, WithoutFocusNothingIsSent)
{
    // An earlier test may have left a focused widget behind, or there may be none, hence the null
    // check.
    QWidget *focused = QApplication::focusWidget();
    if (focused)
        focused->clearFocus();
    EXPECT_FALSE(Edit::sendToFocusedWidget(Edit::Action::Copy));
}

#include "StandardEditMenuTest.moc"
