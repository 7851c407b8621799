#include "FerrickLimits/LimitsFooterView.h"

#include "FerrickLimits/LimitsController.h"
#include "FerrickLimits/LimitsFooterRow.h"
#include "FerrickLimits/LimitsFormatter.h"

#include <QShowEvent>
#include <QTimer>

namespace ferrick::limits {

namespace {
constexpr int rowHeight = 12;
constexpr int rowSpacing = 2;
} // namespace

LimitsFooterView::LimitsFooterView(LimitsController &controller, std::function<void()> onShowPercent,
                                   std::function<double()> now, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onShowPercent(std::move(onShowPercent))
    , m_now(std::move(now))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_changed = m_controller.changed.connect([this] { scheduleRebuild(); });
    rebuild();
}

LimitsFooterView::~LimitsFooterView()
{
    m_changed.reset();
    if (m_started)
        m_controller.stop();
}

bool LimitsFooterView::hasContent() const
{
    return m_controller.codexLine() || m_controller.claudeLine();
}

QSize LimitsFooterView::sizeHint() const
{
    const int lines = (m_codexRow ? 1 : 0) + (m_claudeRow ? 1 : 0);
    return {0, lines == 0 ? 0 : lines * rowHeight + (lines - 1) * rowSpacing};
}

void LimitsFooterView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_controller.start();
}

void LimitsFooterView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!m_started)
        return;
    m_started = false;
    m_controller.stop();
}

void LimitsFooterView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() != m_builtWidth)
        rebuild();
}

void LimitsFooterView::scheduleRebuild()
{
    // New figures may arrive inside a row's own event (a tap refreshes at
    // once): the rows are replaced once control is back in the event loop.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
}

void LimitsFooterView::rebuild()
{
    m_rebuildPending = false;
    m_builtWidth = width();
    std::optional<LimitsFormatter::Line> codexLine;
    std::optional<LimitsFormatter::Line> claudeLine;
    if (hasContent()) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const double now = m_now();
        const CodexLimitsState codex = m_controller.codexState().value_or(CodexLimitsState(LimitsNotInstalled{}));
        const ClaudeUsageState usage = m_controller.claudeUsageState().value_or(ClaudeUsageState(LimitsNotInstalled{}));
        const auto picked = LimitsFooterRungs::pick(
            LimitsFormatter::codexRungs(codex, zone, now),
            LimitsFormatter::claudeRungs(usage, m_controller.claudeStatuslineState(),
                                         m_controller.claudePlanUsageState(), zone, now),
            double(width()), &LimitsFooterRow::textWidth);
        codexLine = picked.codex;
        claudeLine = picked.claude;
    }
    // A line that stays keeps its row: new figures (a tap on the line asks
    // for them) show in place, so the pointer's hover and a screen reader's
    // place stay on it. A row is made or taken away only when its line comes or goes.
    const auto place = [this](LimitsFooterRow *&row, const std::optional<LimitsFormatter::Line> &line,
                              std::function<void()> onTapCTA, int y) {
        if (!line) {
            delete row;
            row = nullptr;
            return y;
        }
        if (row) {
            row->setLine(*line);
        } else {
            row = new LimitsFooterRow(*line, [controller = &m_controller] { controller->refresh(); },
                                      std::move(onTapCTA), this);
            row->show();
        }
        row->setGeometry(0, y, width(), rowHeight);
        return y + rowHeight + rowSpacing;
    };
    const int y = place(m_codexRow, codexLine, nullptr, 0);
    place(m_claudeRow, claudeLine, m_onShowPercent, y);
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

} // namespace ferrick::limits
