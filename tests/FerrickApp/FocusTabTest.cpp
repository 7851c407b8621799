/*
 * Builds the Focus tab in a host widget over a CalendarController whose calendar is an in-memory
 * store, or, in one test, a real store whose module is missing. A test prepares the store, calls
 * show(), which loads the events and lays out the tab, then acts through buttons, key, mouse and
 * menu events or the controller itself. Results are read back from the widget tree, found by
 * object name and dynamic property, and from what the store and the opener recorded. Widget
 * changes may need the event loop, so settle() belongs between an action and the reading of its
 * effect.
 */
#include "FerrickApp/calendar/FocusTab.h"
#include "FerrickDesign/DSTextRoom.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickCore/EnumTraits.h"
#include "FerrickCalendar/CalendarController.h"
#include "FerrickCalendar/CalendarTestDoubles.h"
#include "FerrickCalendar/EdsCalendarStore.h"
#include "FerrickDesign/DSFocusReveal.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSReadingOrder.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "Platform/QtMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/fake/MissingModules.h"
#include "BuildTree.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QGraphicsEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

using calendar::test::at;

// The starting scene is a fixed day at 9:20 with three events: Breakfast is over since 8:30,
// Standup starts in ten minutes and Review is far off. Tests refer to them by position 0, 1 and 2,
// so an event put among them, rather than after them, shifts those positions.
class FocusTabTest : public testing::Test
{
protected:
    FocusTabTest()
    {
        design::DSFontRegistry::registerBundled();
        // The two lists feed different menus: `calendars` the visibility menu and `writable` the
        // choice of where new events go. Tests shorten one or the other to see its menu disappear.
        store->calendars = {{QStringLiteral("work"), QStringLiteral("Work")}, {QStringLiteral("home"), QStringLiteral("Home")}};
        store->writable = {{QStringLiteral("work"), QStringLiteral("Work")}, {QStringLiteral("home"), QStringLiteral("Home")}};
        // The last string of each event is its identifier; the store reports moves under it, as in
        // "work/r/" for Review.
        store->events = {calendar::test::event(QStringLiteral("Breakfast"), at(8), at(8, 30), QStringLiteral("home"),
                                               QStringLiteral("home/b/")),
                         calendar::test::meeting(QStringLiteral("Standup"), at(9, 30), at(9, 45), QStringLiteral("work/s/")),
                         calendar::test::event(QStringLiteral("Review"), at(14), at(15), QStringLiteral("work"),
                                               QStringLiteral("work/r/"))};
        // The same store fills both calendar parameters, so what the controller writes is what it
        // loads again and what the tests inspect. Both preferences likewise share `defaults`,
        // which lives in memory and starts empty for each test.
        controller = std::make_unique<calendar::CalendarController>(
            store, store, opener, std::make_shared<calendar::CalendarWritePreference>(defaults),
            std::make_shared<calendar::CalendarVisibilityPreference>(defaults));
    }
    // Call it once per test, since it gives `host` its layout and a widget can have just one. The
    // load comes before the tab is built, so the first build already has its rows; changes to the
    // store's events or authorization must therefore precede this call to be part of it.
    FocusTab &show(bool withTimer = true, std::function<QWidget *(QWidget *)> timer = {})
    {
        controller->loadIfAuthorized();
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(12, 12, 12, 12);
        FocusTab::Inputs inputs;
        inputs.calendar = controller.get();
        inputs.formatter = calendar::CalendarEventFormatter(calendar::test::testZone());
        // Read through the fixture instead of the system clock, so which event counts as next does
        // not depend on when the tests run.
        inputs.now = [this] { return now; };
        inputs.connectCalendar = [this] { ++connectAsks; };
        // A builder passed in wins over `withTimer`. With neither, the input stays empty and the
        // tab gets no timer section.
        if (timer)
            inputs.timerSection = std::move(timer);
        else if (withTimer)
            inputs.timerSection = [](QWidget *) -> QWidget * {
                auto *timer = new QLabel(QStringLiteral("(timer section)"));
                timer->setStyleSheet(QStringLiteral("color: gray"));
                timer->setObjectName(QStringLiteral("timerSection"));
                return timer;
            };
        tab = new FocusTab(std::move(inputs));
        layout->addWidget(tab);
        // QPalette::Window is painted only when the widget fills its background, and without it
        // the saved images would lack the theme's colour behind the tab.
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
        host.setPalette(palette);
        // With margins of 12 on every side this leaves the tab 416 by 396, the space that the
        // wrapping and scrolling tests start from.
        host.resize(440, 420);
        host.show();
        settle();
        return *tab;
    }
    /// Puts the rows' entrance at `ms` (its end when absent), as the animation clock would.
    void entranceAt(std::optional<int> ms = std::nullopt)
    {
        // There may be no entrance, for example after a rebuild on screen; the call then just
        // settles, so tests can use it without asking first.
        if (QAbstractAnimation *entrance = tab->entrance()) {
            // Held, so that the event loop's own clock does not move it further.
            entrance->pause();
            // Reaching the total duration makes Qt stop the animation, so the call without `ms`
            // also runs whatever the tab does when the entrance finishes.
            entrance->setCurrentTime(ms.value_or(entrance->totalDuration()));
        }
        settle();
    }
    // Handling one event can post another, such as a layout request after a text change, so one
    // pass might leave work behind. Timers that are not yet due are not waited for.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Rows taken out of use can still be in the tree, hidden, so they are skipped here. isHidden()
    // looks at the row's own state, which keeps the answer right even while the host is not on
    // screen. The tests index the result as the display order.
    QList<QWidget *> rows() const
    {
        QList<QWidget *> found;
        for (QWidget *w : tab->findChildren<QWidget *>(QStringLiteral("eventRow")))
            if (!w->isHidden())
                found.append(w);
        return found;
    }
    // One string per row, with " *" after the event marked as next, so that a single comparison
    // covers order, times, titles and the mark.
    QStringList lines() const
    {
        QStringList out;
        for (QWidget *row : rows())
            out.append(row->property("eventLine").toString() + (row->property("isNext").toBool() ? QStringLiteral(" *") : QString()));
        return out;
    }
    /// Runs `open`, which opens a menu, and answers that menu's items ("-" for
    /// a separator, "[x] " before a checked item); the item titled `choice` is
    /// chosen as a person does, with the keyboard, else the menu is closed.
    QStringList pickFromMenu(const std::function<void()> &open, const QString &choice)
    {
        QStringList items;
        // Queued before `open` runs, because a menu may hold `open` in its own event loop until it
        // closes; the timer then fires inside that loop. If `open` returns at once, the settle()
        // below fires it, so the captured references are still valid either way.
        QTimer::singleShot(0, &host, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // Without a menu the list stays empty, which the callers' comparisons report as a
            // failure.
            if (!menu)
                return;
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                items << (action->isSeparator() ? QStringLiteral("-")
                                                : (action->isChecked() ? QStringLiteral("[x] ") : QString()) + action->text());
                // Compared with the bare text, so a checked item is chosen as "Work" and not "[x]
                // Work". An empty `choice` matches no titled item and leads to the closing branch.
                if (!action->isSeparator() && action->text() == choice)
                    chosen = action;
            }
            if (!chosen) {
                menu->close();
                return;
            }
            // Return triggers the menu's active action, so the item has to be made active first.
            menu->setActiveAction(chosen);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
        });
        open();
        settle();
        return items;
    }
    /// A left click at `point` of `widget`, delivered to the child under it.
    void click(QWidget *widget, QPoint point)
    {
        // childAt() gives the deepest child at the point, or null over bare background, where the
        // widget itself is the target. A press that the child ignores is passed on to its parents
        // by Qt, which is how a click on a row's text can still reach the row.
        QWidget *target = widget->childAt(point) ? widget->childAt(point) : widget;
        const QPointF local = target->mapFrom(widget, point);
        QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(target, &press);
        // `buttons` is empty on release because it states what is still held down, while the press
        // has the left button in both places.
        QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::LeftButton, {}, {});
        QApplication::sendEvent(target, &release);
        settle();
    }
    // Writes a picture for people to look at; nothing compares it with an earlier one. A failed
    // write marks the test as failed but returns only from this method, so the test goes on.
    void save(const QString &name)
    {
        const QString dir = buildtree::binaryDir() + QStringLiteral("/focus-renders");
        QDir().mkpath(dir);
        ASSERT_TRUE(host.grab().toImage().save(dir + u'/' + name + QStringLiteral(".png")));
    }

    platform::MemoryDefaultsStore defaults;
    std::shared_ptr<calendar::test::MemoryCalendar> store = std::make_shared<calendar::test::MemoryCalendar>();
    std::shared_ptr<calendar::test::RecordingOpener> opener = std::make_shared<calendar::test::RecordingOpener>();
    std::unique_ptr<calendar::CalendarController> controller;
    // Declared after `controller`, so it is destroyed first and takes the tab with it while the
    // controller that the tab uses still exists.
    QWidget host;
    // Null until show(); afterwards owned by `host` through its layout.
    FocusTab *tab = nullptr;
    double now = at(9, 20);
    // Counts how often the tab asked to connect a calendar.
    int connectAsks = 0;
};

TEST_F(FocusTabTest, ListsTodayWithTheNextMarkedAndAJoinButtonInTheWindow)
{
    show();
    entranceAt();
    // At 9:20 Breakfast has ended, so the mark goes to Standup, the first event still to come.
    EXPECT_EQ(lines(), (QStringList{"08:00  Breakfast", "09:30  Standup *", "14:00  Review"}));
    const auto joins = tab->findChildren<QAbstractButton *>(QStringLiteral("joinButton"));
    // Standup is the only event made as a meeting, and its start is ten minutes away.
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(joins[0]->accessibleName(), QStringLiteral("Join meeting for 09:30  Standup"));
    joins[0]->click();
    EXPECT_EQ(opener->opened, QStringList{QStringLiteral("https://example.zoom.us/j/123")});
    EXPECT_TRUE(tab->findChild<QWidget *>(QStringLiteral("calendarVisibilityMenu")));
    EXPECT_TRUE(tab->findChild<QWidget *>(QStringLiteral("timerSection")));
    save(QStringLiteral("focus-tab"));
}

// Checks the accessibility tree instead of the widget tree: what a screen reader reaches, in which
// order and under which names.
TEST_F(FocusTabTest, ARowOffersToOpenTheEventAndLeavesItsDecorationsOutForAssistiveTechnologies)
{
    show();
    entranceAt();
    const QList<QWidget *> all = rows();
    ASSERT_EQ(all.size(), 3);
    // Collects the names of the row's direct accessible children in tree order, so an extra
    // decoration, a missing control or a changed order each break the comparison.
    auto spoken = [](QWidget *row) {
        QStringList names;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
        for (int i = 0; i < iface->childCount(); ++i)
            names << iface->child(i)->text(QAccessible::Name);
        return names;
    };
    // The next event: its line, the join button and the move menu; no dot, no badge.
    EXPECT_EQ(spoken(all[1]), (QStringList{"09:30  Standup, next event", "Join meeting for 09:30  Standup",
                                           "Reschedule 09:30  Standup"}));
    // Breakfast is neither next nor a meeting, so its row has just its line and the move menu.
    EXPECT_EQ(spoken(all[0]), (QStringList{"08:00  Breakfast", "Reschedule 08:00  Breakfast"}));

    QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(all[2])->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("Open in Calendar")));
    // Compared with the count before the action, so that only what this action opened is measured.
    const qsizetype opened = opener->opened.size();
    actions->doAction(QStringLiteral("Open in Calendar"));
    ASSERT_EQ(opener->opened.size(), opened + 1);

    // The decorative symbols of the other parts are left out as well.
    tab->setQuickAddText(QString());
    // The undo bar appears only after a move; 900 seconds are 15 minutes.
    controller->shiftEvent(controller->events()[2], 900);
    settle();
    for (const char *name : {"quickAdd", "undoBar"}) {
        auto *part = tab->findChild<QWidget *>(QString::fromUtf8(name));
        ASSERT_TRUE(part) << name;
        QList<QObject *> reached;
        // Goes down through all levels, since a symbol could be exposed by a nested widget as well
        // as by the part itself.
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *iface) {
            for (int i = 0; i < iface->childCount(); ++i) {
                reached << iface->child(i)->object();
                walk(iface->child(i));
            }
        };
        walk(QAccessible::queryAccessibleInterface(part));
        // Without this, a part that exposes nothing at all would pass the checks below.
        EXPECT_FALSE(reached.isEmpty()) << name;
        // The symbols are the part's widgets that take no clicks.
        int symbols = 0;
        for (QWidget *w : part->findChildren<QWidget *>()) {
            if (w->testAttribute(Qt::WA_TransparentForMouseEvents)) {
                ++symbols;
                EXPECT_FALSE(reached.contains(w)) << name;
            }
        }
        // Also fails when a symbol no longer ignores the mouse, as the loop above would then skip
        // it unchecked.
        EXPECT_EQ(symbols, 1) << name;
    }
}

TEST_F(FocusTabTest, TheCalendarChoiceShowsTheChosenCalendarsTitle)
{
    show();
    auto *choice = tab->findChild<QAbstractButton *>(QStringLiteral("calendarChoiceMenu"));
    ASSERT_TRUE(choice);
    EXPECT_FALSE(choice->isHidden());
    // No calendar has been selected yet, and that state reads as "Default".
    EXPECT_EQ(choice->text(), QStringLiteral("Default"));
    controller->setSelectedCalendarIdentifier(QStringLiteral("home"));
    settle();
    EXPECT_EQ(choice->text(), QStringLiteral("Home"));
    EXPECT_EQ(choice->accessibleName(), QStringLiteral("Calendar for new events: Home"));
    // The title may be shortened in a narrow tab, but the button has to keep room for at least its
    // first two letters.
    EXPECT_GE(choice->width(), choice->fontMetrics().horizontalAdvance(QStringLiteral("Ho")));
    entranceAt();
    save(QStringLiteral("focus-tab-calendar-choice"));
    // A calendar no longer among the writable ones shows as the default.
    controller->setSelectedCalendarIdentifier(QStringLiteral("gone"));
    settle();
    EXPECT_EQ(choice->text(), QStringLiteral("Default"));
}

// The moves add up on one event: Review goes from 14:00 to 14:15, 14:45, 15:45, 15:30, 16:30 and
// ends at 16:15. It remains the last of the three throughout, so index 2 means Review in every
// round.
TEST_F(FocusTabTest, TheRowsMenuAndContextMenuMoveTheEventByEachItem)
{
    show();
    entranceAt();
    const QStringList items{"Move 15 minutes later", "Move 30 minutes later", "Move 1 hour later", "-",
                            "Move 15 minutes earlier"};
    const struct {
        const char *item;
        double seconds;
        bool fromContextMenu;
    } cases[] = {{"Move 15 minutes later", 900, false},
                 {"Move 30 minutes later", 1800, false},
                 {"Move 1 hour later", 3600, false},
                 {"Move 15 minutes earlier", -900, false},
                 {"Move 1 hour later", 3600, true},
                 {"Move 15 minutes earlier", -900, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.fromContextMenu ? " (context menu)" : ""));
        QWidget *review = rows().at(2);
        // Read afresh each round, because the expected start is relative to where the previous
        // round left the event.
        const double before = controller->events().at(2).start;
        auto open = [&] {
            if (c.fromContextMenu) {
                // A third of the way along and halfway down lies on the row's text, away from the
                // buttons at its right end.
                const QPoint inside(review->width() / 3, review->height() / 2);
                QContextMenuEvent event(QContextMenuEvent::Mouse, inside, review->mapToGlobal(inside));
                QApplication::sendEvent(review, &event);
            } else {
                review->findChild<QAbstractButton *>(QStringLiteral("rescheduleMenu"))->click();
            }
        };
        // The full list is compared in every round, so both ways of opening the menu must offer
        // the same items in the same order.
        EXPECT_EQ(pickFromMenu(open, QString::fromUtf8(c.item)), items);
        ASSERT_FALSE(store->moves.isEmpty());
        EXPECT_EQ(store->moves.last(), std::make_pair(QStringLiteral("work/r/"), before + c.seconds));
        EXPECT_EQ(controller->events().at(2).start, before + c.seconds);
        // Emptied so that the check for a recorded move in the next round cannot be met by this
        // round's move.
        store->moves.clear();
    }
    EXPECT_TRUE(opener->opened.isEmpty()) << "a menu never opens the event";
}

TEST_F(FocusTabTest, AClickOnARowOutsideItsButtonsOpensTheEvent)
{
    show();
    entranceAt();
    QWidget *standup = rows().at(1);
    // Taken from the link builder, so the test checks that the row opens this event's link without
    // repeating the link's format. value() throws if the event has no link.
    const QString link = calendar::CalendarEventLinkBuilder::eventURL(controller->events().at(1)).value();
    // The points are the row's top left corner, its text, and a spot two pixels above the bottom
    // edge near the buttons, so the whole surface has to react and not just the label.
    for (const QPoint point : {QPoint(2, 2), QPoint(standup->width() / 3, standup->height() / 2),
                               QPoint(standup->width() - 60, standup->height() - 2)})
        click(standup, point);
    EXPECT_EQ(opener->opened, (QStringList{link, link, link}));
    // Its buttons do their own work: the move menu opens (closed here unchosen) and the event stays shut.
    auto *more = standup->findChild<QAbstractButton *>(QStringLiteral("rescheduleMenu"));
    // The empty choice closes the menu, and a list that is not empty proves that it had opened.
    EXPECT_FALSE(pickFromMenu([&] { click(more, more->rect().center()); }, QString()).isEmpty());
    EXPECT_EQ(opener->opened.size(), 3);
    EXPECT_TRUE(store->moves.isEmpty());
}

// pickFromMenu() notes the items before it chooses one, so each list shows the state left by the
// previous choice: both checked at first, then Work unchecked once it has been hidden.
TEST_F(FocusTabTest, TheVisibilityMenuListsEveryCalendarCheckedWhileShownAndTogglesIt)
{
    show();
    auto menuButton = [this]() -> QAbstractButton * {
        // The header of an earlier redraw waits hidden for its deletion.
        for (auto *button : tab->findChildren<QAbstractButton *>(QStringLiteral("calendarVisibilityMenu")))
            if (button->isVisibleTo(tab))
                return button;
        return nullptr;
    };
    ASSERT_TRUE(menuButton());
    EXPECT_EQ(menuButton()->accessibleName(), QStringLiteral("Choose which calendars show events"));
    EXPECT_EQ(pickFromMenu([&] { menuButton()->click(); }, QStringLiteral("Work")), (QStringList{"[x] Work", "[x] Home"}));
    EXPECT_TRUE(controller->isCalendarHidden(QStringLiteral("work")));
    EXPECT_FALSE(controller->isCalendarHidden(QStringLiteral("home")));
    EXPECT_EQ(pickFromMenu([&] { menuButton()->click(); }, QStringLiteral("Work")), (QStringList{"Work", "[x] Home"}));
    EXPECT_FALSE(controller->isCalendarHidden(QStringLiteral("work")));

    // One calendar only: nothing to choose between, so no menu (the lists are read at each redraw).
    store->calendars.removeLast();
    // The test changes the store's list directly, without going through the controller, so it asks
    // for the redraw itself.
    tab->rebuild();
    settle();
    EXPECT_FALSE(menuButton());
}

TEST_F(FocusTabTest, TheCalendarChoiceMenuOffersDefaultThenEachWritableCalendar)
{
    show();
    auto *choice = tab->findChild<QAbstractButton *>(QStringLiteral("calendarChoiceMenu"));
    ASSERT_TRUE(choice);
    // The same list is expected whatever was chosen before, with no "[x] ": the current choice
    // shows in the button's text and not as a check mark.
    const QStringList items{"Default", "-", "Work", "Home"};
    EXPECT_EQ(pickFromMenu([&] { choice->click(); }, QStringLiteral("Home")), items);
    EXPECT_EQ(controller->selectedCalendarIdentifier(), QStringLiteral("home"));
    EXPECT_EQ(choice->text(), QStringLiteral("Home"));
    EXPECT_EQ(pickFromMenu([&] { choice->click(); }, QStringLiteral("Default")), items);
    // "Default" clears the selection instead of storing an identifier of its own.
    EXPECT_EQ(controller->selectedCalendarIdentifier(), std::nullopt);
    EXPECT_EQ(choice->text(), QStringLiteral("Default"));

    // A chosen calendar is where quick add writes.
    EXPECT_EQ(pickFromMenu([&] { choice->click(); }, QStringLiteral("Work")), items);
    tab->setQuickAddText(QStringLiteral("Dentist tomorrow at 9:30"));
    tab->commitQuickAdd();
    EXPECT_EQ(store->addedTo, QStringList{"work"});

    // One writable calendar: no menu.
    store->writable.removeLast();
    tab->rebuild();
    settle();
    // The button obtained at the start is still valid here, as the rebuild hides it and does not
    // replace it.
    EXPECT_TRUE(choice->isHidden());
}

TEST_F(FocusTabTest, HidingACalendarDropsItsEventsAtTheNextLoad)
{
    show();
    controller->setCalendarHidden(QStringLiteral("work"), true);
    // Events already loaded are filtered by loading again, so the test loads after changing the
    // preference. Standup and Review belong to "work", which leaves Breakfast, unmarked because it
    // is over.
    controller->loadIfAuthorized();
    settle();
    EXPECT_EQ(lines(), (QStringList{"08:00  Breakfast"}));
}

TEST_F(FocusTabTest, AMoveShowsTheUndoBarAndUndoPutsItBack)
{
    show();
    controller->shiftEvent(controller->events()[2], 900);
    settle();
    EXPECT_EQ(lines().last(), QStringLiteral("14:15  Review"));
    auto *undo = tab->findChild<QLabel *>(QStringLiteral("undoText"));
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->text(), QStringLiteral("Moved \u201CReview\u201D 15 minutes later"));
    entranceAt();
    save(QStringLiteral("focus-tab-undo"));
    tab->findChild<QAbstractButton *>(QStringLiteral("undoButton"))->click();
    settle();
    EXPECT_EQ(lines().last(), QStringLiteral("14:00  Review"));
    // findChild() would also return a hidden label, so the bar's text must be gone from the tree
    // and not merely out of sight.
    EXPECT_FALSE(tab->findChild<QLabel *>(QStringLiteral("undoText")));
}

namespace {

/// The face and case `title` is painted in under `host`, as "TITLE in Family
/// pointSize", in each of the styles that set 11-point semibold text in capitals.
QStringList paintedTitles(QWidget &host, const QString &title)
{
    QStringList out;
    for (const design::DSTextRoom::PaintedText &painted : design::DSTextRoom::paintedTexts(&host)) {
        // The match ignores case because a style may paint the title in capitals, but the text is
        // kept as painted, so the caller still checks its case.
        if (painted.text.compare(title, Qt::CaseInsensitive) == 0)
            out << painted.text + QStringLiteral(" in ") + painted.font.family() + u' '
                    + QString::number(painted.font.pointSizeF());
    }
    // A scrolled page is read once as it shows and once whole.
    out.removeDuplicates();
    return out;
}

// For each style, the title as it is really painted under `host` is compared with what DSKit gives
// for that style. The part holding the title must already be on screen.
void checkTitleAcrossStyles(QWidget &host, const QString &title)
{
    design::DSFontRegistry::registerBundled();
    design::DesignScope *scope = design::DesignScope::install(&host);
    for (const design::StyleKey style : {design::StyleKey::Manual, design::StyleKey::Sarang, design::StyleKey::Ondrel}) {
        design::DesignEnvironment env;
        // The effective theme depends on the style too, so both are set together for every round.
        env.theme = design::StylePalette::effective(design::ThemeKey::Ondrel, design::ThemeVariant::Dark, style);
        env.style = style;
        scope->setEnvironment(env);
        QCoreApplication::processEvents();
        // The design text font of 11 points, semibold, in the style's face and case.
        const design::DSStyledFont font = design::DSKit::font(design::DSFont::text(11, design::DSWeight::semibold), env);
        // A list of exactly one entry means that the title was painted at least once and that all
        // its paintings agree; an empty list or a second font fails.
        EXPECT_EQ(paintedTitles(host, title),
                  QStringList{design::DSKit::displayText(title, font) + QStringLiteral(" in ") + font.font.family() + u' '
                              + QString::number(font.font.pointSizeF())})
            << core::rawValue(style).toStdString();
    }
}

} // namespace

// "Undo" and "Connect calendar" are drawn in the design text font of 11
// points, semibold, in each style's face and case.
TEST_F(FocusTabTest, UndoIsDrawnInTheDesignFontInEachStyle)
{
    show();
    // Moving an event is what brings up the bar with the Undo button.
    controller->shiftEvent(controller->events()[2], 900);
    settle();
    checkTitleAcrossStyles(host, QStringLiteral("Undo"));
}

TEST_F(FocusTabTest, ConnectCalendarIsDrawnInTheDesignFontInEachStyle)
{
    // Set before show(), so the tab is built in the state that offers to connect.
    store->authorized = false;
    show(false);
    checkTitleAcrossStyles(host, QStringLiteral("Connect calendar"));
}

TEST_F(FocusTabTest, QuickAddPreviewsAndAddsOnlyAFullReading)
{
    show();
    tab->setQuickAddText(QStringLiteral("Dentist tomorrow at 9:30"));
    EXPECT_TRUE(tab->readingLine().startsWith(QStringLiteral("Dentist \u00B7 ")));
    // The text gives a start but no end, and the reading shows 30 minutes for it.
    EXPECT_TRUE(tab->readingLine().endsWith(QStringLiteral(" \u00B7 30 min")));
    tab->commitQuickAdd();
    EXPECT_EQ(store->addedTo.size(), 1);
    EXPECT_EQ(tab->quickAddText(), QString());

    // Russian for "Call tomorrow at 15:00". The day and the time are taken out of the text, and
    // just the word for the call is left as the title.
    tab->setQuickAddText(QStringLiteral("Созвон завтра в 15:00"));
    tab->commitQuickAdd();
    EXPECT_EQ(store->events.last().title, QStringLiteral("Созвон"));

    // Russian for "Report in two weeks". The reading is uncertain, so the commit adds nothing: the
    // count stays at the two earlier events and the text is kept for correcting.
    tab->setQuickAddText(QStringLiteral("Отчёт через две недели"));
    EXPECT_TRUE(tab->readingLine().startsWith(QStringLiteral("The day wasn't fully recognised. Nothing will be added.")));
    entranceAt();
    save(QStringLiteral("focus-tab-uncertain"));
    tab->commitQuickAdd();
    EXPECT_EQ(store->addedTo.size(), 2);
    EXPECT_EQ(tab->quickAddText(), QStringLiteral("Отчёт через две недели"));

    // From here the store refuses to add. Its message takes the place of the reading, and the
    // typed text stays so that it can be tried again.
    store->failWith = QStringLiteral("There is no calendar available to add events to.");
    tab->setQuickAddText(QStringLiteral("Gym tomorrow at 7pm"));
    tab->commitQuickAdd();
    settle();
    EXPECT_EQ(tab->readingLine(), QStringLiteral("There is no calendar available to add events to."));
    EXPECT_EQ(tab->quickAddText(), QStringLiteral("Gym tomorrow at 7pm"));
}

TEST_F(FocusTabTest, RowsSlideInOneAfterAnotherOnlyWhenTheListFirstComesOnScreen)
{
    // The argument is in seconds: the curve starts at 0 and is more than 98% done after 0.3 s.
    EXPECT_DOUBLE_EQ(FocusTab::entranceProgress(0), 0);
    EXPECT_GT(FocusTab::entranceProgress(0.3), 0.98);
    EXPECT_GT(FocusTab::entranceProgress(0.45), 0.999);
    show();
    ASSERT_TRUE(tab->entrance());
    auto progress = [this] {
        QList<double> out;
        for (QWidget *row : rows())
            out.append(row->property("entrance").toDouble());
        return out;
    };
    entranceAt(0);
    EXPECT_EQ(progress(), (QList<double>{0, 0, 0}));
    // 100 ms in: the first row is furthest, each later one 40 ms behind.
    entranceAt(100);
    const QList<double> midway = progress();
    // The rows' own times are 100, 60 and 20 ms, as the start shifts by 40 ms per row; divided by
    // 1000 they are the arguments 0.10, 0.06 and 0.02.
    EXPECT_NEAR(midway[0], FocusTab::entranceProgress(0.10), 1e-6);
    EXPECT_NEAR(midway[1], FocusTab::entranceProgress(0.06), 1e-6);
    EXPECT_NEAR(midway[2], FocusTab::entranceProgress(0.02), 1e-6);
    save(QStringLiteral("focus-tab-entrance"));
    entranceAt();
    EXPECT_EQ(progress(), (QList<double>{1, 1, 1}));
    for (QWidget *row : rows())
        EXPECT_FALSE(row->graphicsEffect());

    // A list rebuilt while the tab stays on screen shows at once.
    controller->setCalendarHidden(QStringLiteral("home"), true);
    controller->loadIfAuthorized();
    settle();
    EXPECT_FALSE(tab->entrance());
    for (QWidget *row : rows())
        EXPECT_FALSE(row->graphicsEffect());

    // Put on screen anew, it slides in again.
    host.hide();
    host.show();
    settle();
    EXPECT_TRUE(tab->entrance());
}

TEST_F(FocusTabTest, TheListFadesAtTheEdgeItScrollsPast)
{
    // Six more events, at 15:00 to 20:00, make nine in all, too many for a list at most 120 high.
    // They are added before show() because that is where the loading happens.
    for (int hour = 15; hour < 21; ++hour)
        store->events.append(calendar::test::event(QStringLiteral("Later %1").arg(hour), at(hour), at(hour, 30),
                                                   QStringLiteral("work"), QStringLiteral("work/l%1/").arg(hour)));
    show();
    entranceAt();
    auto *list = tab->findChild<QWidget *>(QStringLiteral("eventsList"));
    ASSERT_TRUE(list);
    EXPECT_LE(list->height(), 120);
    auto *fade = list->findChild<design::DSScrollEdgeFadeOverlay *>();
    ASSERT_TRUE(fade);
    // The list is still at its top: nothing is cut off above, so there is no fade there, while
    // rows continue below.
    EXPECT_EQ(fade->state().top, 0);
    EXPECT_GT(fade->state().bottom, 0);
    // Put at its end so that the picture shows the full fade and not a moment of its animation.
    fade->bottomAnimation()->setCurrentTime(fade->bottomAnimation()->duration());
    save(QStringLiteral("focus-tab-fading-edge"));
}

TEST_F(FocusTabTest, APanelTooShortForThePageScrollsItInsteadOfSquashingIt)
{
    show();
    // After the margins 236 of height remain. The timer section keeps at least its size hint, and
    // the page's scroll bar takes up the difference.
    host.resize(440, 260);
    settle();
    auto *timer = tab->findChild<QWidget *>(QStringLiteral("timerSection"));
    ASSERT_TRUE(timer);
    EXPECT_GE(timer->height(), timer->sizeHint().height());
    auto *scroll = tab->findChild<QAbstractScrollArea *>(QStringLiteral("focusScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(FocusTabTest, WithoutAccessItOffersToConnect)
{
    store->authorized = false;
    show(false);
    EXPECT_TRUE(tab->findChild<QWidget *>(QStringLiteral("noAccessState")));
    // The quick add part is created in any case and hidden without access, hence the test for
    // being hidden and not for being absent.
    EXPECT_TRUE(tab->findChild<QWidget *>(QStringLiteral("quickAdd"))->isHidden());
    EXPECT_FALSE(tab->findChild<QWidget *>(QStringLiteral("timerSection")));
    tab->findChild<QAbstractButton *>(QStringLiteral("focus.connectCalendar"))->click();
    EXPECT_EQ(connectAsks, 1);
    save(QStringLiteral("focus-tab-no-access"));
}

TEST_F(FocusTabTest, WithoutTheCalendarModuleItSaysTheCalendarIsNotAvailableWithinItsWidth)
{
    // Declared before the store that uses it, so it is destroyed after the local reference to that
    // store.
    platform::QtMainQueue queue;
    const platform::MissingModules missing({QString::fromLatin1(calendar::EdsCalendarModule::moduleFileName)});
    auto eds = std::make_shared<calendar::EdsCalendarStore>(
        calendar::EdsCalendarStore::Options{queue, [] { return true; }, {}, [this] { return now; }});
    eds->start();
    // The module is looked for on a thread of its own; its answer comes
    // through the main queue.
    QDeadlineTimer deadline(30000);
    // Each pass handles events for up to 50 ms. The 30-second limit turns an answer that does not
    // come into a failure of the assertion below instead of a hang.
    while (!eds->unavailableReason() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(eds->unavailableReason());
    // Replaces the fixture's controller before show(), while no tab refers to the old one.
    controller = std::make_unique<calendar::CalendarController>(
        eds, eds, opener, std::make_shared<calendar::CalendarWritePreference>(defaults),
        std::make_shared<calendar::CalendarVisibilityPreference>(defaults));
    show(false);

    QStringList shown;
    QLabel *reason = nullptr;
    for (QLabel *label : tab->findChildren<QLabel *>()) {
        // Labels kept in the tree but hidden within the tab are not part of what a person reads.
        if (!label->isVisibleTo(tab))
            continue;
        shown << label->text();
        if (label->text().contains(QStringLiteral("ondrel-calendar.so")))
            reason = label;
    }
    EXPECT_FALSE(shown.contains(QStringLiteral("No events today"))) << shown.join(u'|').toStdString();
    ASSERT_TRUE(reason) << shown.join(u'|').toStdString();
    EXPECT_EQ(reason->text(), QStringLiteral("The calendar is not available: its module ondrel-calendar.so is missing "
                                             "from this installation."));
    // It wraps within the tab instead of widening it.
    const QRect inTab(reason->mapTo(tab, QPoint(0, 0)), reason->size());
    EXPECT_TRUE(tab->rect().contains(inTab)) << inTab.right() << " of " << tab->width();
    // One line is about one font height tall, so more than one and a half means that the text runs
    // over at least two lines.
    EXPECT_GT(reason->height(), reason->fontMetrics().height() * 3 / 2) << "on one line";
    // Nothing can be added to a calendar that cannot be read, and no grant would help.
    EXPECT_TRUE(tab->findChild<QWidget *>(QStringLiteral("quickAdd"))->isHidden());
    EXPECT_FALSE(tab->findChild<QAbstractButton *>(QStringLiteral("focus.connectCalendar")));
    save(QStringLiteral("focus-tab-calendar-unavailable"));

    // The tab goes before the store and its queue.
    delete tab;
    tab = nullptr;
    // `host` and `controller` are members and would outlive this body, whereas `queue` is a local.
    // Releasing both users here lets the store go first.
    controller.reset();
}


/// Space on `target`, as a keyboard user presses a focused button.
void space(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &release);
}

// Every change of the controller (a move, its undo or dismissal, a hidden
// calendar) changes the parts in place: the header and the rows are the same
// widgets, the focused control keeps the focus, the list keeps its scroll
// position, and a part that goes hands the focus to the one in its place.
TEST_F(FocusTabTest, ControllerChangesKeepThePartsTheFocusAndTheScrollPosition)
{
    // As in the running program, a control given the focus is kept in view.
    design::DSFocusReveal::install();
    // Errands 0 to 5 start at 16:00 to 21:00, so with the three usual events there are nine rows
    // and Errand 5 is the last.
    for (int i = 0; i < 6; ++i)
        store->events.append(calendar::test::event(QStringLiteral("Errand %1").arg(i), at(16 + i), at(16 + i, 30),
                                                   QStringLiteral("home"), QStringLiteral("home/e%1/").arg(i)));
    show();
    entranceAt();
    // Qt gives the keyboard focus only within the active window; without this focusWidget() would
    // not report the controls focused below.
    QApplication::setActiveWindow(&host);
    settle();
    auto *list = tab->findChild<QScrollArea *>(QStringLiteral("eventsList"));
    ASSERT_TRUE(list);
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "the list should scroll";
    QWidget *header = tab->findChild<QWidget *>(QStringLiteral("todayHeader"));
    const QList<QWidget *> before = rows();
    ASSERT_EQ(before.size(), 9);
    auto *more = before[8]->findChild<QAbstractButton *>(QStringLiteral("rescheduleMenu"));
    more->setFocus(Qt::TabFocusReason);
    list->ensureWidgetVisible(more);
    const int scrolled = list->verticalScrollBar()->value();
    // A position above 0 is needed for the later comparison to mean anything, as a list reset to
    // its top would otherwise pass.
    ASSERT_GT(scrolled, 0);

    const auto inTab = [this] {
        QWidget *focus = QApplication::focusWidget();
        return focus && tab->isAncestorOf(focus) && focus->isVisibleTo(tab);
    };
    // The person's own move, then its undo and its dismissal with the keyboard.
    controller->shiftEvent(controller->events()[8], 900);
    settle();
    // Compares pointers, so rows that were rebuilt with the same text would fail.
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(tab->findChild<QWidget *>(QStringLiteral("todayHeader")), header);
    EXPECT_EQ(tab->findChild<QScrollArea *>(QStringLiteral("eventsList")), list);
    EXPECT_EQ(QApplication::focusWidget(), more);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    auto *undo = tab->findChild<QAbstractButton *>(QStringLiteral("undoButton"));
    ASSERT_TRUE(undo);
    undo->setFocus(Qt::TabFocusReason);
    // Undo removes the bar that holds the focused button, so the focus has to go somewhere else.
    space(undo);
    settle();
    EXPECT_EQ(rows().last()->property("eventLine").toString(), QStringLiteral("21:00  Errand 5"));
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(inTab()) << "the focus left the tab when the undo bar went";
    // The control given the focus in the bar's place is scrolled into view.
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    // The focus may also land outside the list, where the list's viewport says nothing about it.
    if (list->widget()->isAncestorOf(focus)) {
        const QRect shown(focus->mapTo(list->viewport(), QPoint(0, 0)), focus->size());
        EXPECT_TRUE(list->viewport()->rect().contains(shown)) << "the focused row is out of view";
    }

    // The same move again, this time dismissed: the bar goes but the event stays at 21:15.
    controller->shiftEvent(controller->events()[8], 900);
    settle();
    auto *dismiss = tab->findChild<QAbstractButton *>(QStringLiteral("dismissUndo"));
    ASSERT_TRUE(dismiss);
    dismiss->setFocus(Qt::TabFocusReason);
    space(dismiss);
    settle();
    EXPECT_TRUE(inTab()) << "the focus left the tab when the undo bar was dismissed";
    EXPECT_EQ(rows(), before);

    // A hidden calendar: the rows that stay are the same widgets.
    more->setFocus(Qt::TabFocusReason);
    controller->setCalendarHidden(QStringLiteral("work"), true);
    controller->loadIfAuthorized();
    settle();
    // Rows are reused by position and not by event. Without Standup and Review seven events
    // remain, which take the first seven widgets, and the last two go. The focused button was in
    // the ninth row, so it goes although its event, Errand 5, is still listed.
    EXPECT_EQ(rows(), before.mid(0, 7));
    EXPECT_EQ(tab->findChild<QWidget *>(QStringLiteral("todayHeader")), header);
    EXPECT_TRUE(inTab()) << "the focus left the tab when its row went";
}

// The Tab key walks the page as it reads, top to bottom and left to right,
// also when the timer section was made before the calendar's parts.
TEST_F(FocusTabTest, TabFollowsReadingOrderWhateverOrderThePartsWereMadeIn)
{
    store->authorized = false;
    QPushButton *timerButton = nullptr;
    // The builder runs inside show() and passes its button out through the reference, so
    // `timerButton` is set once show() returns.
    show(true, [&timerButton](QWidget *) -> QWidget * {
        auto *timer = new QWidget;
        auto *row = new QHBoxLayout(timer);
        timerButton = new QPushButton(QStringLiteral("Start"));
        row->addWidget(timerButton);
        return timer;
    });
    QList<QWidget *> stops;
    for (QWidget *stop : design::DSReadingOrder::layoutStops(tab))
        if (stop->isVisibleTo(tab))
            stops.append(stop);
    auto *connectButton = tab->findChild<QAbstractButton *>(QStringLiteral("focus.connectCalendar"));
    ASSERT_TRUE(connectButton);
    ASSERT_TRUE(stops.contains(connectButton) && stops.contains(timerButton));
    EXPECT_LT(stops.indexOf(connectButton), stops.indexOf(timerButton));
    // The focus chain goes through them in that order.
    QList<QWidget *> walked;
    QWidget *w = stops.first();
    // The focus chain is a ring that also holds widgets which are no stops. The walk starts at the
    // first stop, skips the others and ends when all stops are found; `guard` ends it if one of
    // them is not in the chain.
    for (int guard = 0; w && guard < 500 && walked.size() < stops.size(); ++guard, w = w->nextInFocusChain())
        if (stops.contains(w) && !walked.contains(w))
            walked.append(w);
    EXPECT_EQ(walked, stops);

    // Granted: the list's rows, made later, still come before the timer.
    store->authorized = true;
    controller->loadIfAuthorized();
    settle();
    walked.clear();
    stops.clear();
    for (QWidget *stop : design::DSReadingOrder::layoutStops(tab))
        if (stop->isVisibleTo(tab))
            stops.append(stop);
    // More than three stops shows that the list's controls have joined the page, so the order
    // below is not checked on a nearly empty one.
    ASSERT_GT(stops.size(), 3);
    EXPECT_EQ(stops.last(), timerButton);
    w = stops.first();
    for (int guard = 0; w && guard < 500 && walked.size() < stops.size(); ++guard, w = w->nextInFocusChain())
        if (stops.contains(w) && !walked.contains(w))
            walked.append(w);
    EXPECT_EQ(walked, stops);
}

} // namespace
} // namespace ferrick::app
