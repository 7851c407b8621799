/*
 * Builds a settings row from a text block that measures and paints itself plus an optional
 * control, and a toggle row that wraps such a row around two interchangeable controls. Text
 * changes go one way: a setter stores the value, applyLines rebuilds the lines from the stored
 * label and options, and the label side measures and repaints. DSSettingsRowLayout does the
 * placing, from the label side's hint and its height at a given width. What depends on the host is
 * set at construction and again when the environment or the parent changes.
 */
#include "FerrickDesign/DSSettingsRow.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSSettingsMetrics.h"
#include "FerrickDesign/DSSettingsRowLayout.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DesignScope.h"

#include <QCheckBox>
#include <QScopedValueRollback>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace ferrick::design {

namespace {

constexpr double leadingSpacing = 8;

/// The label side of a row: optional leading widget, then label, caption and
/// note, each wrapping to the width given, or cut to one line with an ellipsis.
class RowLabelSide final : public QWidget
{
public:
    // One paragraph with its own size and ink. Position carries meaning: setLines takes the first
    // as the accessible name and the rest as the description.
    struct Line {
        QString text;
        double size;
        DSInkRole ink;
        bool oneLine = false;
    };

    // Reparents `leading`, which may be null. resizeEvent places it by hand, since this widget has
    // no layout.
    RowLabelSide(std::vector<Line> lines, QWidget *leading)
        : m_leading(leading)
    {
        if (leading)
            leading->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setLines(std::move(lines));
    }

    // Replaces the whole set of lines. An empty set leaves the accessible name as it was, and a
    // name or description that has not changed is not set again.
    void setLines(std::vector<Line> lines)
    {
        m_lines = std::move(lines);
        if (!m_lines.empty() && m_lines.front().text != accessibleName())
            setAccessibleName(m_lines.front().text);
        // Screen readers read the caption and note as the description.
        QStringList rest;
        for (std::size_t i = 1; i < m_lines.size(); ++i)
            rest << m_lines[i].text;
        if (rest.join(QLatin1Char('\n')) != accessibleDescription())
            setAccessibleDescription(rest.join(QLatin1Char('\n')));
        // A new text can change the height, so the parent layout must measure again; the repaint
        // is asked for separately because a change of ink alone leaves the size as it was.
        updateGeometry();
        update();
    }

    // The width at which the widest line needs no wrap. Rounding up matters, because
    // heightForWidth takes the leading width off again: with 28 for the leading side and a text
    // 90.4 wide, 118.4 becomes 119, which leaves 91 for the text, so it still fits on one line.
    QSize sizeHint() const override
    {
        double width = 0;
        for (const Line &line : m_lines)
            width = std::max(width, DSKit::textSize(font(line), line.text).width());
        return {int(std::ceil(leadingWidth() + width)), heightForWidth(int(std::ceil(leadingWidth() + width)))};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const double textWidth = std::max(1.0, width - leadingWidth());
        double height = 0;
        for (std::size_t i = 0; i < m_lines.size(); ++i)
            height += lineHeight(m_lines[i], textWidth) + (i > 0 ? DSSettingsMetrics::captionSpacing : 0);
        const double leadingHeight = m_leading ? m_leading->sizeHint().height() : 0;
        return int(std::ceil(std::max(height, leadingHeight)));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_leading) {
            const QSize hint = m_leading->sizeHint();
            m_leading->setGeometry(0, (height() - hint.height()) / 2, hint.width(), hint.height());
        }
    }

    // Repeats the text width and height sums of heightForWidth. The two must change together, or
    // the text is drawn in a space measured for something else.
    void paintEvent(QPaintEvent *) override
    {
        const DesignEnvironment env = DesignScope::environment(this);
        QPainter painter(this);
        const double x = leadingWidth();
        const double textWidth = std::max(1.0, width() - x);
        double total = 0;
        for (std::size_t i = 0; i < m_lines.size(); ++i)
            total += lineHeight(m_lines[i], textWidth) + (i > 0 ? DSSettingsMetrics::captionSpacing : 0);
        // Centres the block: 32 points of text in a height of 40 start at 4. When the widget is
        // too short the block starts at the top, so the label stays visible and the last lines are
        // cut.
        double y = std::max(0.0, (height() - total) / 2);
        for (const Line &line : m_lines) {
            const DSStyledFont f = font(line);
            const double h = lineHeight(line, textWidth);
            painter.setFont(f.font);
            painter.setPen(DSInk::color(line.ink, env));
            // These three cases match the ones in lineHeight: cut, whole on one line, or wrapped.
            if (line.oneLine)
                painter.drawText(QRectF(x, y, textWidth, h), Qt::AlignLeft | Qt::AlignTop,
                                 QFontMetricsF(f.font).elidedText(oneLineText(line, f), Qt::ElideRight, textWidth));
            else if (fitsOnOneLine(line, f, textWidth))
                painter.drawText(QRectF(x, y, textWidth, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                 DSKit::displayText(line.text, f));
            else
                painter.drawText(QRectF(x, y, textWidth, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                 DSKit::displayText(line.text, f));
            y += h + DSSettingsMetrics::captionSpacing;
        }
    }

private:
    // Looked up on each call rather than kept, so measuring and painting follow the current
    // environment.
    DSStyledFont font(const Line &line) const
    {
        return DSKit::font(DSFont::text(line.size, DSWeight::regular), DesignScope::environment(this));
    }
    /// The text of a one-line label: its line breaks become spaces.
    static QString oneLineText(const Line &line, const DSStyledFont &f)
    {
        QString text = DSKit::displayText(line.text, f);
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    /// Whether a wrapping line's text fits `width` whole, as its one-line width
    /// (the row's sizeHint) says: Qt's word wrap may still break a text at
    /// exactly its own advance, and the row only has room for the line it measured.
    static bool fitsOnOneLine(const Line &line, const DSStyledFont &f, double width)
    {
        return !line.text.contains(QLatin1Char('\n')) && DSKit::textSize(f, line.text).width() <= width;
    }
    // Both one-line cases take the plain font height. A wrapped text is measured in a rectangle so
    // tall that only the width limits it. Heights are rounded up to whole points.
    double lineHeight(const Line &line, double width) const
    {
        const DSStyledFont f = font(line);
        if (line.oneLine || fitsOnOneLine(line, f, width))
            return std::ceil(QFontMetricsF(f.font).height());
        return std::ceil(QFontMetricsF(f.font)
                             .boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignLeft | Qt::TextWordWrap,
                                           DSKit::displayText(line.text, f))
                             .height());
    }
    // Uses the leading widget's hint, the same size resizeEvent gives it, so the text starts just
    // past it. Zero without a leading widget, with no gap left over.
    double leadingWidth() const { return m_leading ? m_leading->sizeHint().width() + leadingSpacing : 0; }

    std::vector<Line> m_lines;
    QWidget *m_leading;
};

} // namespace

DSSettingsRow::DSSettingsRow(const QString &label, const Options &options, QWidget *control, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_options(options)
    , m_control(control)
    , m_layout(new DSSettingsRowLayout(options.stacked, this))
{
    // Starts with no lines; applyLines fills them in and needs m_labelSide to be set.
    m_labelSide = new RowLabelSide({}, options.leading);
    applyLines();
    // The order of adding counts: the layout treats its first item as the label side and its
    // second as the control.
    m_layout->addWidget(m_labelSide);
    if (control) {
        m_layout->addWidget(control);
        // Overrides the state the control came with: one passed in disabled is enabled unless the
        // options say otherwise.
        control->setEnabled(!options.isDisabled);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyHost();
}

DSSettingsRow::~DSSettingsRow() = default;

// Rebuilds the lines from the stored state, so a setter must store its value before calling this.
// Disabling changes the label's ink but not that of the caption or note. An absent caption adds no
// line, while a present but empty one still does.
void DSSettingsRow::applyLines()
{
    std::vector<RowLabelSide::Line> lines;
    lines.push_back({m_label, 13, m_options.isDisabled ? DSInkRole::Secondary : DSInkRole::Text, m_options.labelOnOneLine});
    if (m_options.caption)
        lines.push_back({*m_options.caption, 11, m_options.captionIsError ? DSInkRole::Danger : DSInkRole::Secondary});
    if (m_options.note)
        lines.push_back({*m_options.note, 11, m_options.noteIsError ? DSInkRole::Danger : DSInkRole::Secondary});
    // The cast holds because the constructor makes m_labelSide a RowLabelSide and nothing here
    // replaces it.
    static_cast<RowLabelSide *>(m_labelSide)->setLines(std::move(lines));
}

void DSSettingsRow::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    applyLines();
}

void DSSettingsRow::setCaption(const std::optional<QString> &caption, bool isError)
{
    // The flag is compared too, since the same text turning into an error needs new ink.
    if (caption == m_options.caption && isError == m_options.captionIsError)
        return;
    m_options.caption = caption;
    m_options.captionIsError = isError;
    applyLines();
}

void DSSettingsRow::setNote(const std::optional<QString> &note, bool isError)
{
    if (note == m_options.note && isError == m_options.noteIsError)
        return;
    m_options.note = note;
    m_options.noteIsError = isError;
    applyLines();
}

void DSSettingsRow::setDisabled(bool disabled)
{
    if (disabled == m_options.isDisabled)
        return;
    m_options.isDisabled = disabled;
    if (m_control)
        m_control->setEnabled(!disabled);
    applyLines();
}

void DSSettingsRow::applyHost()
{
    const bool menu = DesignScope::environment(this).menuHouse;
    const int padding = int(menu ? DSSettingsMetrics::menuRowVerticalPadding : DSSettingsMetrics::rowVerticalPadding);
    m_layout->setContentsMargins(0, padding, 0, padding);
    m_layout->setMinimumRowHeight(menu ? 0 : DSSettingsMetrics::minRowHeight);
}

bool DSSettingsRow::event(QEvent *event)
{
    if (DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange) {
        applyHost();
        // Fonts come from the environment as well, so the label side's old measurements no longer
        // hold.
        m_labelSide->updateGeometry();
        updateGeometry();
    }
    return QWidget::event(event);
}

DSSettingsToggleRow::DSSettingsToggleRow(const QString &label, const std::optional<QString> &caption, bool isOn,
                                         bool isDisabled, bool captionIsError,
                                         const std::optional<QString> &accessibilityLabel, QWidget *parent)
    : QWidget(parent)
    , m_accessibilityName(accessibilityLabel.value_or(label))
{
    // One container holds both controls because the row takes a single control. Disabling the
    // container disables both.
    auto *control = new QWidget;
    auto *controlLayout = new QHBoxLayout(control);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    m_switch = new DSSwitch(label, false);
    m_switch->setChecked(isOn);
    m_switch->setAccessibleName(m_accessibilityName);
    m_checkBox = new QCheckBox;
    // Both initial states are set before the signals are connected, so building the row reports no
    // turn.
    m_checkBox->setChecked(isOn);
    m_checkBox->setAccessibleName(m_accessibilityName);
    controlLayout->addWidget(m_switch);
    controlLayout->addWidget(m_checkBox);
    // Both stay in step; only the one for the current host is shown. The row
    // speaks for a turn however it came (a click, a key, an assistive
    // technology's toggle); setOn and the other control's keeping in step are
    // no turns.
    const auto turned = [this](QAbstractButton *other, bool on) {
        // Stops the echo. A click on the switch sets the check box, whose own signal comes back
        // here while the flag is up and returns, so one click emits once.
        if (m_settingOn)
            return;
        {
            // The flag drops at the end of this inner block, before the signal goes out. Held any
            // longer, it would swallow a turn made while a slot is running.
            const QScopedValueRollback<bool> settingOn(m_settingOn, true);
            other->setChecked(on);
        }
        // By now both controls agree, so a slot that calls isOn gets the new value.
        Q_EMIT toggled(on);
    };
    connect(m_switch, &QAbstractButton::toggled, this, [this, turned](bool on) { turned(m_checkBox, on); });
    connect(m_checkBox, &QAbstractButton::toggled, this, [this, turned](bool on) { turned(m_switch, on); });

    DSSettingsRow::Options options;
    options.caption = caption;
    options.captionIsError = captionIsError;
    options.isDisabled = isDisabled;
    m_row = new DSSettingsRow(label, options, control, this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    applyHost();
}

DSSettingsToggleRow::~DSSettingsToggleRow() = default;

void DSSettingsToggleRow::setAccessibilityHint(const QString &hint)
{
    m_switch->setAccessibleDescription(hint);
    m_checkBox->setAccessibleDescription(hint);
}

bool DSSettingsToggleRow::isOn() const
{
    // Holds even while the check box is the one shown, because the two are kept in step.
    return m_switch->isChecked();
}

void DSSettingsToggleRow::setOn(bool on)
{
    // Covers both calls below, as each control emits its own signal when its state changes. The
    // former value comes back on return, so a call from within another guarded step does not lift
    // that guard early.
    const QScopedValueRollback<bool> settingOn(m_settingOn, true);
    m_switch->setChecked(on);
    m_checkBox->setChecked(on);
}

void DSSettingsToggleRow::setCaption(const std::optional<QString> &caption, bool isError)
{
    m_row->setCaption(caption, isError);
}

void DSSettingsToggleRow::setDisabled(bool disabled)
{
    m_row->setDisabled(disabled);
}

// Exactly one control is visible at a time. The container's layout gives a hidden widget no space,
// so the row measures just the shown one.
void DSSettingsToggleRow::applyHost()
{
    const bool menu = DesignScope::environment(this).menuHouse;
    m_switch->setVisible(!menu);
    m_checkBox->setVisible(menu);
}

bool DSSettingsToggleRow::event(QEvent *event)
{
    if (DSKit::isEnvironmentChange(event) || event->type() == QEvent::ParentChange)
        applyHost();
    return QWidget::event(event);
}

} // namespace ferrick::design
