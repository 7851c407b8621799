#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QTimeZone>
#include <QWidget>

#include <functional>

namespace ferrick::limits {

class LimitsController;
class LimitsFooterRow;

/// The hub footer's limits lines: a Codex row above a Claude row, each only
/// when the controller has its line, at the rung that fits the width (both
/// on the same rung). Starts the controller when shown and stops it when
/// hidden; a tap on a line refreshes it, the Claude line's call to action
/// runs `onShowPercent`. The rows follow the controller's changes a turn of
/// the event loop later, in place: a row is made or removed only when its
/// line comes or goes. No height while there is no line; 12 high per line
/// plus 2 between. Main thread only.
class LimitsFooterView final : public QWidget
{
    Q_OBJECT

public:
    LimitsFooterView(LimitsController &controller, std::function<void()> onShowPercent,
                     std::function<double()> now, QWidget *parent = nullptr);
    ~LimitsFooterView() override;

    LimitsFooterRow *codexRow() const { return m_codexRow; }
    LimitsFooterRow *claudeRow() const { return m_claudeRow; }
    /// Whether the controller has at least one line.
    bool hasContent() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// Brings the rows up to date.
    void rebuild();
    /// Does so on the next turn of the event loop (once however often asked).
    void scheduleRebuild();

    LimitsController &m_controller;
    std::function<void()> m_onShowPercent;
    std::function<double()> m_now;
    LimitsFooterRow *m_codexRow = nullptr;
    LimitsFooterRow *m_claudeRow = nullptr;
    bool m_started = false;
    bool m_rebuildPending = false;
    int m_builtWidth = -1;
    core::Subscription m_changed;
};

} // namespace ferrick::limits
