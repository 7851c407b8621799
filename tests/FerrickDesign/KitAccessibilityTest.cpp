// What assistive technologies see of the kit's widgets: the slider's adjust
// actions, the segmented control's selected cell and its press, and decorative
// widgets left out of their parents' children.
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSlider.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ferrick::design;

namespace {

QAccessibleInterface *a11y(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QList<QObject *> accessibleChildren(QWidget *parent)
{
    QList<QObject *> objects;
    QAccessibleInterface *iface = a11y(parent);
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        EXPECT_EQ(iface->indexOfChild(child), i);
        objects << child->object();
    }
    return objects;
}

} // namespace

TEST(KitAccessibilityTest, AdjustDirectionOfActions)
{
    const struct {
        const char *name;
        QString action;
        int direction;
    } cases[] = {
        {"increase", QAccessibleActionInterface::increaseAction(), 1},
        {"decrease", QAccessibleActionInterface::decreaseAction(), -1},
        {"press", QAccessibleActionInterface::pressAction(), 0},
        {"unknown", QStringLiteral("wiggle"), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DSKit::adjustDirection(c.action), c.direction) << c.name;
}

TEST(KitAccessibilityTest, SliderStepsThroughIncreaseAndDecreaseActions)
{
    QWidget host;
    auto *slider = new DSSlider(0.25, {0, 1}, 0.25, false, &host);
    QSignalSpy edited(slider, &DSSlider::valueEdited);
    QAccessibleActionInterface *actions = a11y(slider)->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));

    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    EXPECT_EQ(a11y(slider)->text(QAccessible::Value), QStringLiteral("50 percent"));
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(slider->value(), 0.0); // held at the bound
    EXPECT_EQ(edited.count(), 4);

    slider->setMuted(true); // muted stays usable
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);

    slider->setEnabled(false);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);
    EXPECT_EQ(edited.count(), 5);
}

TEST(KitAccessibilityTest, SegmentedCellsReportTheSelectedOne)
{
    QWidget host;
    auto *seg = new DSSegmented(QStringLiteral("Mode"),
                                {{0, QStringLiteral("Auto")}, {1, QStringLiteral("Light")}, {2, QStringLiteral("Dark")}},
                                1, &host);
    auto selectedCells = [seg] {
        QList<int> selected;
        for (int i = 0; i < int(seg->cells().size()); ++i) {
            const QAccessible::State state = a11y(seg->cells()[i])->state();
            EXPECT_TRUE(state.selectable) << i;
            if (state.selected)
                selected << i;
        }
        return selected;
    };
    EXPECT_EQ(a11y(seg->cells()[0])->role(), QAccessible::Button);
    EXPECT_EQ(a11y(seg->cells()[0])->text(QAccessible::Name), QStringLiteral("Auto"));
    EXPECT_EQ(selectedCells(), QList<int>{1});
    seg->choose(2);
    EXPECT_EQ(selectedCells(), QList<int>{2});
    seg->setSelection(7); // matches no option
    EXPECT_EQ(selectedCells(), QList<int>{});

    // A screen reader presses a cell as a click does.
    QAccessibleActionInterface *actions = a11y(seg->cells()[0])->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::pressAction()); // the default one
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selectedCells(), QList<int>{0});
}

TEST(KitAccessibilityTest, DecorativeWidgetsAreLeftOutOfTheirParents)
{
    QWidget host;
    auto *label = new QLabel(QStringLiteral("Clipboard"), &host);
    auto *decorative = new DSIconTile(QStringLiteral("clipboard"), DSTint(), 28, true, &host);
    auto *meaningful = new DSIconTile(QStringLiteral("mic"), DSTint(), 28, false, &host);
    const QList<QObject *> children = accessibleChildren(&host);
    EXPECT_TRUE(children.contains(label));
    EXPECT_TRUE(children.contains(meaningful));
    EXPECT_FALSE(children.contains(decorative));
    EXPECT_EQ(a11y(meaningful)->role(), QAccessible::Graphic);
    EXPECT_EQ(a11y(meaningful)->text(QAccessible::Name), QStringLiteral("mic"));
}

TEST(KitAccessibilityTest, DecorativeWidgetMovedIntoAnAlreadySeenParentIsLeftOut)
{
    QWidget host;
    auto *label = new QLabel(QStringLiteral("Empty"), &host);
    EXPECT_EQ(accessibleChildren(&host), QList<QObject *>{label}); // the parent's interface exists already
    auto *tile = new DSIconTile(QStringLiteral("inbox"), DSTint(), 28, true);
    auto *overlay = new DSScrollEdgeFadeOverlay;
    tile->setParent(&host);
    overlay->setParent(&host);
    EXPECT_EQ(accessibleChildren(&host), QList<QObject *>{label});
}

TEST(KitAccessibilityTest, SettingsGroupRulesAreLeftOut)
{
    QWidget host;
    auto *group = new DSSettingsGroup(&host);
    QList<QObject *> rows;
    for (int i = 0; i < 3; ++i) {
        auto *row = new DSSettingsRow(QStringLiteral("Row %1").arg(i), {}, nullptr);
        group->addRow(row);
        rows << row;
    }
    ASSERT_EQ(group->ruleCount(), 2);
    EXPECT_EQ(accessibleChildren(group), rows);
}
