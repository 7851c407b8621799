#pragma once

#include "FerrickCalendar/CalendarEventFormatter.h"
#include "FerrickCoreTypes/Signal.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractAnimation;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace ferrick::calendar {
class CalendarController;
}
namespace ferrick::design {
class DSKeyedRows;
}

namespace ferrick::app {

/// The hub's Focus tab: the page header, today's events (the "Today" header
/// with the menu of visible calendars, quick add, the undo bar, the list with
/// the next event marked, join and move menus, or the empty states), a
/// separator and the timer section when one is given. Everything it shows
/// comes from the calendar controller; it reloads it when shown and whenever
/// Ondrel becomes active while it is shown.
class FocusTab final : public QWidget
{
public:
    /// The rows' entrance the first time the list comes on screen: each fades
    /// in from 6 points to the left on a critically damped spring of 0.3 s
    /// response, row i starting i × 0.04 s after the first.
    static constexpr double entranceShift = 6;
    static constexpr double entranceResponse = 0.3;
    static constexpr double entranceStagger = 0.04;
    static constexpr int entranceMs = 450;
    /// How far in (0…1) a row is `seconds` after its own start.
    static double entranceProgress(double seconds);

    struct Inputs {
        calendar::CalendarController *calendar = nullptr;
        calendar::CalendarEventFormatter formatter;
        std::function<double()> now;
        /// Asks the permission coordinator for the calendar grant.
        std::function<void()> connectCalendar;
        /// Builds the timer section (empty: no timer section).
        std::function<QWidget *(QWidget *parent)> timerSection;
    };

    explicit FocusTab(Inputs inputs, QWidget *parent = nullptr);
    ~FocusTab() override;

    /// Shows the controller's state on the events section, changing its parts
    /// in place (queued changes call it too).
    void rebuild();
    QString quickAddText() const;
    void setQuickAddText(const QString &text);
    /// Submits the quick-add field as Return does.
    void commitQuickAdd();
    /// The reading line under the field (empty when none shows).
    QString readingLine() const;
    /// "unavailable" (the calendar cannot be read at all), "noAccess" or
    /// "noEvents" while that state shows, else empty.
    QString emptyState() const { return m_emptyState; }
    /// The rows' entrance while it plays (null otherwise).
    QAbstractAnimation *entrance() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateReading();
    QWidget *buildHeader();
    void updateHeader();
    QWidget *buildUndoBar();
    void updateUndoBar();
    QWidget *buildList();
    void updateList();
    QWidget *buildEmpty(bool noAccess);
    QWidget *buildUnavailable();
    /// Puts the page's Tab chain in reading order.
    void orderTabStops();
    QWidget *buildQuickAdd();
    void animateEntrance(const QList<QWidget *> &rows, QWidget *owner);

    Inputs m_in;
    QVBoxLayout *m_events = nullptr;
    QWidget *m_quickAdd = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_reading = nullptr;
    QWidget *m_calendarChoice = nullptr;
    /// The events section's parts: header, quick add, undo bar, then the list or an empty state.
    std::unique_ptr<design::DSKeyedRows> m_parts;
    /// The list's rows, kept by their place in the list (while the list shows).
    std::unique_ptr<design::DSKeyedRows> m_rows;
    bool m_rebuildQueued = false;
    bool m_orderQueued = false;
    bool m_onScreen = false;
    QString m_emptyState;
    /// Whether the list has come on screen since the tab did (its entrance played).
    bool m_appeared = false;
    QPointer<QAbstractAnimation> m_entrance;
    core::Subscription m_changes;
};

} // namespace ferrick::app
