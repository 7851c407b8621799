// What assistive technologies see of the kit's widgets: the slider's adjust
// actions, the segmented control's selected cell and its press, decorative
// widgets left out of their parents' children, selected and checked states as
// states, combined elements, the hover card as a button the keyboard reaches,
// the overlays that stand for painted buttons and texts, the buttons the
// keyboard reaches, containers that hand their focus on, and windows left out
// of the application's windows.
#include "FerrickDesign/DSHoverCard.h"
#include "FerrickDesign/DSIconTile.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSOverlayButton.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSlider.h"
#include "FerrickDesign/DSSpokenText.h"
#include "FerrickDesign/DSTextField.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ferrick::design;

namespace {

QAccessibleInterface *a11y(QObject *object)
{
    // Qt creates the interface on first request, keeps it in its own cache and owns it, so callers
    // must not delete it. The tests ask again after a change instead of holding on to an old
    // pointer, since an interface can be replaced.
    return QAccessible::queryAccessibleInterface(object);
}

QList<QObject *> accessibleChildren(QWidget *parent)
{
    QList<QObject *> objects;
    QAccessibleInterface *iface = a11y(parent);
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        // Looking a child up must give back the index it was fetched from. Sitting in the helper,
        // this check runs in every test that lists children, so a filter applied to child() but
        // not to indexOfChild() fails there.
        EXPECT_EQ(iface->indexOfChild(child), i);
        objects << child->object();
    }
    return objects;
}

} // namespace

TEST(KitAccessibilityTest, AdjustDirectionOfActions)
{
    // Only the two adjust actions have a direction. Press and an unknown name both give 0, which
    // callers can take as no adjustment.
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
    // Starts at 0.25 in the range 0 to 1 with a step of 0.25. The host owns the slider and deletes
    // it at the end of the test, as it does with the other children made here with new.
    auto *slider = new DSSlider(0.25, {0, 1}, 0.25, false, &host);
    QSignalSpy edited(slider, &DSSlider::valueEdited);
    QAccessibleActionInterface *actions = a11y(slider)->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));

    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(slider->value(), 0.5);
    EXPECT_EQ(a11y(slider)->text(QAccessible::Value), QStringLiteral("50 percent"));
    // From 0.5 the three decreases give 0.25, 0 and 0 again.
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(slider->value(), 0.0); // held at the bound
    // One increase and three decreases make four signals, so the last decrease is reported even
    // though the value could not move.
    EXPECT_EQ(edited.count(), 4);

    // The same action pointer is used after muting and disabling, so neither may replace the
    // slider's interface.
    slider->setMuted(true); // muted stays usable
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);

    slider->setEnabled(false);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);
    // The muted step added the fifth signal. The action on the disabled slider changed nothing and
    // emitted nothing.
    EXPECT_EQ(edited.count(), 5);
}

TEST(KitAccessibilityTest, SegmentedCellsReportTheSelectedOne)
{
    QWidget host;
    auto *seg = new DSSegmented(QStringLiteral("Mode"),
                                {{0, QStringLiteral("Auto")}, {1, QStringLiteral("Light")}, {2, QStringLiteral("Dark")}},
                                1, &host);
    // Asks every cell for its state afresh on each call and returns all the selected ones, so two
    // cells selected at once would show up as well as none. It also checks that a cell stays
    // selectable while it is not the selected one.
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
    // A value without an option clears the selection instead of leaving the previous cell marked.
    seg->setSelection(7); // matches no option
    EXPECT_EQ(selectedCells(), QList<int>{});

    // A screen reader presses a cell as a click does.
    QAccessibleActionInterface *actions = a11y(seg->cells()[0])->actionInterface();
    ASSERT_NE(actions, nullptr);
    // value(0) yields an empty string for an empty list, so a cell without actions fails the
    // comparison rather than reading out of range.
    EXPECT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::pressAction()); // the default one
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selectedCells(), QList<int>{0});
}

TEST(KitAccessibilityTest, DecorativeWidgetsAreLeftOutOfTheirParents)
{
    QWidget host;
    auto *label = new QLabel(QStringLiteral("Clipboard"), &host);
    // The two tiles differ in the flag after the size: true makes a tile decorative. Both remain
    // ordinary widget children of the host, and only the accessible child list leaves the
    // decorative one out.
    auto *decorative = new DSIconTile(QStringLiteral("clipboard"), DSTint(), 28, true, &host);
    auto *meaningful = new DSIconTile(QStringLiteral("mic"), DSTint(), 28, false, &host);
    const QList<QObject *> children = accessibleChildren(&host);
    EXPECT_TRUE(children.contains(label));
    EXPECT_TRUE(children.contains(meaningful));
    EXPECT_FALSE(children.contains(decorative));
    EXPECT_EQ(a11y(meaningful)->role(), QAccessible::Graphic);
    // No accessible name was set, so the tile is announced by its symbol's name.
    EXPECT_EQ(a11y(meaningful)->text(QAccessible::Name), QStringLiteral("mic"));
}

TEST(KitAccessibilityTest, DecorativeWidgetMovedIntoAnAlreadySeenParentIsLeftOut)
{
    QWidget host;
    auto *label = new QLabel(QStringLiteral("Empty"), &host);
    EXPECT_EQ(accessibleChildren(&host), QList<QObject *>{label}); // the parent's interface exists already
    // Both widgets are made without a parent and moved in afterwards, so leaving them out cannot
    // depend on the parent they had when they were constructed, nor on a child list taken when the
    // host's interface was made.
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
    // Three rows have two rules between them. Without this check the next one could pass simply
    // because no rules existed.
    ASSERT_EQ(group->ruleCount(), 2);
    // Compares the whole list, so the rows must also be reported in the order they were added.
    EXPECT_EQ(accessibleChildren(group), rows);
}

namespace {

/// A button that draws nothing, as views' own painted buttons are.
class PlainButton final : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves paintEvent pure virtual, so the class could not be instantiated
    // without this override.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

TEST(KitAccessibilityTest, SelectedAndCheckedAreStatesWhateverTheWidget)
{
    QWidget host;
    auto *row = new QWidget(&host);
    auto *choice = new PlainButton(&host);
    auto *toggle = new PlainButton(&host);
    // An interface made before the state was set is replaced by one that reports it.
    ASSERT_NE(a11y(choice), nullptr);
    DSKit::setAccessibleSelected(row, true);
    // Setting false differs from never setting it: the button becomes selectable and reports that
    // it is not selected.
    DSKit::setAccessibleSelected(choice, false);
    DSKit::setAccessibleChecked(toggle, true);

    // A plain widget given a selected state takes the list item role, while a button keeps its own
    // role and only gains the state.
    EXPECT_EQ(a11y(row)->role(), QAccessible::ListItem);
    EXPECT_TRUE(a11y(row)->state().selectable);
    EXPECT_TRUE(a11y(row)->state().selected);
    EXPECT_EQ(a11y(choice)->role(), QAccessible::Button);
    EXPECT_TRUE(a11y(choice)->state().selectable);
    EXPECT_FALSE(a11y(choice)->state().selected);
    EXPECT_EQ(a11y(toggle)->role(), QAccessible::Button);
    // setCheckable() is never called on the button, so the checkable state comes from the kit and
    // not from QAbstractButton.
    EXPECT_TRUE(a11y(toggle)->state().checkable);
    EXPECT_TRUE(a11y(toggle)->state().checked);

    // Both states are now flipped on widgets that already carry one, so a later call must update
    // the reported value and not only the first.
    DSKit::setAccessibleSelected(choice, true);
    DSKit::setAccessibleChecked(toggle, false);
    EXPECT_TRUE(a11y(choice)->state().selected);
    EXPECT_FALSE(a11y(toggle)->state().checked);
    // Selection must not be spelled out in the description as well, or a screen reader could
    // announce it twice.
    EXPECT_TRUE(a11y(choice)->text(QAccessible::Description).isEmpty());
}

TEST(KitAccessibilityTest, ACombinedElementHidesItsChildrenEvenThoseAddedLater)
{
    QWidget host;
    auto *row = new QWidget(&host);
    new QLabel(QStringLiteral("Save the note"), row);
    row->setAccessibleName(QStringLiteral("Save the note. Press Control Return. Fixed in this build"));
    // Called between the two labels on purpose: the first exists already and the second comes
    // later, and neither may appear as a child. The row's own accessible name then has to carry
    // what both labels say.
    DSKit::combineAccessibleChildren(row, QAccessible::StaticText);
    new QLabel(QStringLiteral("Ctrl+Return"), row);
    EXPECT_EQ(a11y(row)->role(), QAccessible::StaticText);
    EXPECT_EQ(a11y(row)->childCount(), 0);
    EXPECT_EQ(a11y(row)->text(QAccessible::Name), QStringLiteral("Save the note. Press Control Return. Fixed in this build"));
}

TEST(KitAccessibilityTest, TheHoverCardIsAButtonThatPressReturnAndSpaceClick)
{
    QWidget host;
    // The host is never shown. Actions and events are delivered straight to the card, so the test
    // needs no active window.
    auto *card = new DSHoverCard(std::nullopt, &host);
    card->setAccessibleName(QStringLiteral("Edit note: alpha"));
    QSignalSpy clicks(card, &DSHoverCard::clicked);
    EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(a11y(card)->role(), QAccessible::Button);
    ASSERT_NE(a11y(card)->actionInterface(), nullptr);
    a11y(card)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.size(), 1);

    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 1},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, 1},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, 0},
    };
    for (const auto &k : keys) {
        clicks.clear();
        // Only a key press is sent, so the card has to click on the press even for Space.
        // QAbstractButton, by contrast, clicks on the release of Space.
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
        QCoreApplication::sendEvent(card, &press);
        EXPECT_EQ(clicks.size(), k.clicks) << k.name;
    }
}

TEST(KitAccessibilityTest, OverlaysStandForPaintedButtonsAndTexts)
{
    QWidget host;
    int presses = 0;
    // The callback counts into a local variable by reference, so it may run only while this test
    // is still in scope.
    auto *button = new DSOverlayButton(&host, [&] { ++presses; });
    button->setAccessibleName(QStringLiteral("Pin"));
    button->setToolTip(QStringLiteral("Keep this at the top"));
    // Mouse events pass through to whatever lies beneath, so the painted button still handles its
    // own clicks. The accessible press below does not travel as a mouse event and reaches the
    // callback all the same.
    EXPECT_TRUE(button->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(a11y(button)->role(), QAccessible::Button);
    EXPECT_EQ(a11y(button)->text(QAccessible::Description), QStringLiteral("Keep this at the top"));
    a11y(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);

    // Membership follows the text: left out while empty, listed once there is something to say,
    // and left out again when the text is cleared. The host's list is read again each time because
    // it changes without any widget being added or removed.
    auto *text = new DSSpokenText(&host);
    EXPECT_FALSE(accessibleChildren(&host).contains(text));
    text->setText(QStringLiteral("No open windows"));
    EXPECT_TRUE(accessibleChildren(&host).contains(text));
    EXPECT_EQ(a11y(text)->role(), QAccessible::StaticText);
    EXPECT_EQ(a11y(text)->text(QAccessible::Name), QStringLiteral("No open windows"));
    text->setText(QString());
    EXPECT_FALSE(accessibleChildren(&host).contains(text));
}

TEST(KitAccessibilityTest, ButtonsTheKeyboardReachesTakeTabAndPressOnReturnEnterAndSpace)
{
    QWidget host;
    auto *quiet = new DSOverlayButton(&host, [] {});
    EXPECT_EQ(quiet->focusPolicy(), Qt::NoFocus) << "an overlay stays out of the keyboard's way unless asked";

    int overlayPresses = 0;
    auto *overlay = new DSOverlayButton(&host, [&] { ++overlayPresses; });
    overlay->makeKeyboardReachable();
    EXPECT_EQ(overlay->focusPolicy(), Qt::TabFocus) << "a click leaves the focus where it was";
    auto *pressable = new DSPressableButton([](QPainter &, const QRectF &, const DesignEnvironment &) {}, QSize(20, 20),
                                            &host);
    // StrongFocus accepts both Tab and a click, unlike the overlay, which takes Tab only.
    EXPECT_EQ(pressable->focusPolicy(), Qt::StrongFocus);
    int pressablePresses = 0;
    QObject::connect(pressable, &QAbstractButton::clicked, [&] { ++pressablePresses; });

    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int presses;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, false, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
        {"Space", Qt::Key_Space, Qt::NoModifier, false, 1},
        {"held Return", Qt::Key_Return, Qt::NoModifier, true, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, false, 0},
    };
    for (const auto &k : keys) {
        // Runs each key against both kinds of button, each paired with its own counter, so that
        // the two agree on which keys press.
        for (auto [button, presses] : {std::pair<QAbstractButton *, int *>{overlay, &overlayPresses},
                                       std::pair<QAbstractButton *, int *>{pressable, &pressablePresses}}) {
            *presses = 0;
            QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, QString(), k.autoRepeat);
            QCoreApplication::sendEvent(button, &press);
            // Both halves of the keystroke are sent because buttons may act on either:
            // QAbstractButton presses with Space on release. The count of 1 also shows that no key
            // fires on both halves.
            QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, QString(), k.autoRepeat);
            QCoreApplication::sendEvent(button, &release);
            EXPECT_EQ(*presses, k.presses) << k.name << " on " << (button == overlay ? "the overlay" : "the pressable");
        }
    }
}

TEST(KitAccessibilityTest, ALeftOutWindowIsNoneOfTheApplicationsWindows)
{
    // Both are top-level widgets without a parent, which is what makes them candidates for the
    // application's own children.
    QWidget shown;
    QWidget tooltip;
    shown.setWindowTitle(QStringLiteral("Ondrel"));
    tooltip.setWindowTitle(QStringLiteral("Tooltip"));
    shown.show();
    tooltip.show();
    // Lists the application's accessible children with the same index check as the helper for
    // widgets, which cannot be used here because the application object is no QWidget.
    const auto windows = [] {
        QList<QObject *> objects;
        QAccessibleInterface *application = a11y(QCoreApplication::instance());
        for (int i = 0; i < application->childCount(); ++i) {
            QAccessibleInterface *child = application->child(i);
            EXPECT_EQ(application->indexOfChild(child), i);
            objects << child->object();
        }
        return objects;
    };
    ASSERT_TRUE(windows().contains(&tooltip)) << "the application's interface is made before the window is left out";

    DSKit::setAccessibilityHidden(&tooltip, true);
    EXPECT_TRUE(windows().contains(&shown));
    EXPECT_FALSE(windows().contains(&tooltip));
    // The window's own interface can still be asked for, but the application no longer counts it
    // as a child. The lookup must agree with the list, or a client walking up from the window
    // would find a place that the list lacks.
    EXPECT_EQ(a11y(QCoreApplication::instance())->indexOfChild(a11y(&tooltip)), -1);
}

// A container that hands its focus to a control inside it (a text field's
// frame, a page that gives the focus to its list) is not announced as focused:
// a screen reader looking for the focused object finds the control.
TEST(KitAccessibilityTest, AContainerThatHandsItsFocusOnIsNotTheFocusedObject)
{
    // Called before any widget is made. The page below is a plain QWidget for which no other DSKit
    // call is made.
    DSKit::installAccessibility();
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *field = new DSTextField(QStringLiteral("heard"), QString(), false, {});
    auto *page = new QWidget;
    auto *list = new QPushButton(QStringLiteral("General"), page);
    page->setFocusProxy(list);
    // Adding a widget to the host's layout makes the host its parent, so the field and the page
    // are owned by it although they were created without one.
    layout->addWidget(field);
    layout->addWidget(page);
    host.show();
    QApplication::setActiveWindow(&host);
    // QApplication::focusWidget() depends on an active window, so the test stops here if
    // activation does not happen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    struct Case {
        QWidget *container;
        QWidget *control;
    };
    for (const Case &c : {Case{field, field->lineEdit()}, Case{page, list}}) {
        c.container->setFocus(Qt::TabFocusReason);
        // Setting the focus on the container must land on the control through the focus proxy;
        // otherwise the state checks below would say nothing.
        ASSERT_EQ(QApplication::focusWidget(), c.control);
        EXPECT_TRUE(a11y(c.control)->state().focused);
        // QWidget::hasFocus() follows the focus proxy and is true for the container as well, so a
        // state taken from it would report two focused objects.
        EXPECT_FALSE(a11y(c.container)->state().focused) << c.container->metaObject()->className();
        // Dropping the focused state leaves the role alone: the container is still a plain Client.
        EXPECT_EQ(a11y(c.container)->role(), QAccessible::Client);
    }
}
