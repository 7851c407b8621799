#pragma once

#include "FerrickCalendar/CalendarEventFormatter.h"
#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace ferrick::design {
class DSTextField;
}
namespace ferrick::calendar {
class CalendarController;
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

    /// Redraws the events section from the controller (queued changes call it too).
    void rebuild();
    QString quickAddText() const;
    void setQuickAddText(const QString &text);
    /// Submits the quick-add field as Return does.
    void commitQuickAdd();
    /// The reading line under the field (empty when none shows).
    QString readingLine() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateReading();
    QWidget *buildHeader();
    QWidget *buildUndoBar();
    QWidget *buildList();
    QWidget *buildEmpty(bool noAccess);
    QWidget *buildQuickAdd();

    Inputs m_in;
    QVBoxLayout *m_events = nullptr;
    QWidget *m_quickAdd = nullptr;
    design::DSTextField *m_field = nullptr;
    QLabel *m_reading = nullptr;
    QWidget *m_calendarChoice = nullptr;
    bool m_rebuildQueued = false;
    core::Subscription m_changes;
};

} // namespace ferrick::app
