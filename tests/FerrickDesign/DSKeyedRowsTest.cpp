// Keyed rows: a view's update keeps the row widgets of the keys that stay, and
// the keyboard focus with them; the focus keeper for the parts made anew.
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSwitch.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

using namespace ferrick::design;

namespace {

/// A row with one button named after its key.
QWidget *makeRow(const QString &key)
{
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    auto *button = new QPushButton(key, row);
    button->setObjectName(key);
    button->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(button);
    return row;
}

void deleteLaterNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

enum class HostKind { Layout, Group };

class DSKeyedRowsTest : public ::testing::TestWithParam<HostKind>
{
protected:
    void SetUp() override
    {
        window.resize(200, 400);
        auto *layout = new QVBoxLayout(&window);
        const auto make = [this](const QString &key) {
            ++made[key];
            return makeRow(key);
        };
        if (GetParam() == HostKind::Group) {
            group = new DSSettingsGroup;
            layout->addWidget(group);
            rows = std::make_unique<DSKeyedRows>(group, make);
        } else {
            auto *holder = new QWidget;
            column = new QVBoxLayout(holder);
            layout->addWidget(holder);
            rows = std::make_unique<DSKeyedRows>(column, make);
        }
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    /// The keys in the order the rows are laid out, top to bottom.
    QStringList shownOrder() const
    {
        std::map<int, QString> byY;
        for (const QString &key : rows->keys()) {
            QWidget *row = rows->row(key);
            if (row->isVisible())
                byY[row->mapTo(&window, QPoint()).y()] = key;
        }
        QStringList order;
        for (const auto &[y, key] : byY)
            order.append(key);
        return order;
    }

    QPushButton *button(const QString &key) const { return rows->row(key)->findChild<QPushButton *>(key); }

    QWidget window;
    DSSettingsGroup *group = nullptr;
    QVBoxLayout *column = nullptr;
    std::unique_ptr<DSKeyedRows> rows;
    std::map<QString, int> made;
};

TEST_P(DSKeyedRowsTest, KeepsTheRowsOfKeysThatStayAndMakesOrRemovesOnlyOnASetChange)
{
    EXPECT_TRUE(rows->setKeys({"a", "b", "c"}));
    QPointer<QWidget> a = rows->row("a"), b = rows->row("b"), c = rows->row("c");

    // The same set again: nothing made, nothing removed, the same objects.
    EXPECT_FALSE(rows->setKeys({"a", "b", "c"}));
    deleteLaterNow();
    EXPECT_EQ(rows->row("a"), a);
    EXPECT_EQ(rows->row("b"), b);
    EXPECT_EQ(rows->row("c"), c);

    // One key leaves, one comes: only those two rows change.
    EXPECT_TRUE(rows->setKeys({"a", "c", "d", "d"}));
    ASSERT_FALSE(b.isNull());
    EXPECT_TRUE(b->isHidden()) << "a removed row is hidden at once";
    deleteLaterNow();
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(rows->row("a"), a);
    EXPECT_EQ(rows->row("c"), c);
    EXPECT_EQ(rows->keys(), (QStringList{"a", "c", "d"}));
    EXPECT_EQ(made, (std::map<QString, int>{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}));
    EXPECT_EQ(shownOrder(), (QStringList{"a", "c", "d"}));
    if (group) {
        EXPECT_EQ(group->rowCount(), 3);
        EXPECT_EQ(group->ruleCount(), 2);
    }
}

TEST_P(DSKeyedRowsTest, FollowsANewOrderWithTheSameObjects)
{
    rows->setKeys({"a", "b", "c"});
    QWidget *a = rows->row("a");
    QWidget *c = rows->row("c");
    EXPECT_TRUE(rows->setKeys({"c", "a", "b"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->row("a"), a);
    EXPECT_EQ(rows->row("c"), c);
    EXPECT_EQ(shownOrder(), (QStringList{"c", "a", "b"}));
    // A row put between others, as a question under the switch that raised it.
    rows->setKeys({"c", "a", "a:question", "b"});
    QCoreApplication::processEvents();
    EXPECT_EQ(shownOrder(), (QStringList{"c", "a", "a:question", "b"}));
    if (group) {
        EXPECT_EQ(group->ruleCount(), 3);
    }
}

TEST_P(DSKeyedRowsTest, KeepsTheFocusInAKeptRowAndHandsItOnFromARemovedOne)
{
    rows->setKeys({"a", "b", "c"});
    button("b")->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button("b"));

    rows->setKeys({"b", "c", "a", "new"});
    EXPECT_EQ(QApplication::focusWidget(), button("b"));

    // The focused row goes: the row now in its place takes the focus.
    rows->setKeys({"c", "a", "new"});
    EXPECT_EQ(QApplication::focusWidget(), button("c"));
    // The last row goes while focused: the new last row takes it.
    button("new")->setFocus(Qt::TabFocusReason);
    rows->setKeys({"c", "a"});
    EXPECT_EQ(QApplication::focusWidget(), button("a"));
}

INSTANTIATE_TEST_SUITE_P(Hosts, DSKeyedRowsTest, ::testing::Values(HostKind::Layout, HostKind::Group),
                         [](const auto &info) { return info.param == HostKind::Group ? "Group" : "Layout"; });

/// What a kept row shows changes on the row itself.
TEST(DSSettingsRowInPlaceTest, ChangesCaptionAndDisabledStateOnTheSameRow)
{
    DSSettingsToggleRow row("Focus", QString("Calendar and focus timer"), true, false);
    QWidget *labelSide = row.row()->labelSide();
    row.setCaption(QString("Calendar and focus timer. At least one module stays on."));
    row.setDisabled(true);
    EXPECT_EQ(labelSide->accessibleDescription(), "Calendar and focus timer. At least one module stays on.");
    EXPECT_FALSE(row.themedSwitch()->isEnabled());
    EXPECT_TRUE(row.row()->isDisabled());
    row.setCaption(std::nullopt);
    row.setDisabled(false);
    EXPECT_EQ(labelSide->accessibleDescription(), "");
    EXPECT_TRUE(row.themedSwitch()->isEnabled());
    EXPECT_EQ(row.row()->labelSide(), labelSide);
}

/// A part of a view made anew: the focus goes back to the control of the same name.
TEST(DSFocusKeeperTest, PutsTheFocusBackOnTheControlOfTheSameNameInTheNewWidgets)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QWidget *old = makeRow("start");
    layout->addWidget(old);
    auto *outside = new QPushButton("outside");
    layout->addWidget(outside);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Nothing inside had the focus: nothing is moved.
    outside->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(DSFocusKeeper(old).hadFocus());

    old->findChild<QPushButton *>("start")->setFocus(Qt::TabFocusReason);
    const DSFocusKeeper keeper(old);
    EXPECT_TRUE(keeper.hadFocus());
    old->hide();
    old->deleteLater();
    QWidget *fresh = makeRow("start");
    layout->insertWidget(0, fresh);
    fresh->show();
    ASSERT_TRUE(keeper.restore(fresh));
    EXPECT_EQ(QApplication::focusWidget(), fresh->findChild<QPushButton *>("start"));

    // No control of that name in the new widgets: false, and the focus stays where it is.
    QWidget *other = makeRow("other");
    layout->addWidget(other);
    other->show();
    EXPECT_FALSE(keeper.restore(other));
}

/// Without an object name, the accessible name and class find the control.
TEST(DSFocusKeeperTest, FindsAnUnnamedControlByItsAccessibleName)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QPushButton("Show");
    first->setAccessibleName("Show the license of Inter");
    layout->addWidget(first);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::TabFocusReason);
    const DSFocusKeeper keeper(&window);
    first->hide();

    auto *decoy = new QPushButton("Show");
    decoy->setAccessibleName("Show the license of Lora");
    auto *again = new QPushButton("Show");
    again->setAccessibleName("Show the license of Inter");
    layout->addWidget(decoy);
    layout->addWidget(again);
    decoy->show();
    again->show();
    ASSERT_TRUE(keeper.restore(&window));
    EXPECT_EQ(QApplication::focusWidget(), again) << "the hidden old control is not a candidate";
}

} // namespace
