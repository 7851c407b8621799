/*
 * Shows a title, a sentence naming the parts that did not start, and a line of advice in place of
 * the panel. The texts are set once on construction; the fonts and colours are applied then and
 * again on each design change event, so the view follows a new theme or style while it is shown.
 */
#include "FerrickHub/HubUnavailableView.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrick::hub {

// The sentence is built from m_missing, as the parameter has already been moved from. This relies
// on m_missing being declared before the labels, since members are initialised in order of
// declaration.
HubUnavailableView::HubUnavailableView(QStringList missing, QWidget *parent)
    : QWidget(parent)
    , m_missing(std::move(missing))
    , m_title(new QLabel(title, this))
    , m_explanation(new QLabel(explanation(m_missing), this))
    , m_advice(new QLabel(advice, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);
    // This stretch and the equal one after the labels keep the three lines together in the middle
    // of the height.
    layout->addStretch(1);
    layout->addWidget(m_title);
    m_explanation->setWordWrap(true);
    layout->addWidget(m_explanation);
    layout->addWidget(m_advice);
    layout->addStretch(1);
    setAccessibleName(QStringLiteral("The panel could not be opened. ") + explanation(m_missing));
    // One element: its labels are heard through its name, not a second time on their own.
    design::DSKit::setAccessibleValue(this, QAccessible::StaticText, QString());
    for (QLabel *label : {m_title, m_explanation, m_advice})
        design::DSKit::setAccessibilityHidden(label, true);
    applyDesign();
}

HubUnavailableView::~HubUnavailableView() = default;

// One part gives "The clipboard did not start."; "the clipboard", "the shelf" and "the timer" give
// "The clipboard, the shelf and the timer did not start."
QString HubUnavailableView::explanation(const QStringList &missing)
{
    if (missing.isEmpty())
        return QStringLiteral("Part of it did not start.");
    QString list;
    if (missing.size() == 1)
        list = missing.first();
    else
        list = missing.mid(0, missing.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + missing.last();
    // A list holding a single empty name leaves nothing to raise, and indexing an empty string
    // would be out of range.
    if (!list.isEmpty())
        list[0] = list[0].toUpper();
    return list + QStringLiteral(" did not start.");
}

bool HubUnavailableView::event(QEvent *event)
{
    // The event still goes on to QWidget, so restyling adds to the usual handling and does not
    // replace it.
    if (event->type() == design::DesignScope::changeEventType())
        applyDesign();
    return QWidget::event(event);
}

void HubUnavailableView::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const auto style = [&](QLabel *label, const design::DSFontSpec &spec, design::ThemeToken colour) {
        design::applyLabelLook(label, spec, colour, env);
    };
    style(m_title, design::DSFont::headline, design::DSColor::text);
    style(m_explanation, design::DSFont::text(11, design::DSWeight::regular), design::DSColor::textSecondary);
    style(m_advice, design::DSFont::text(10, design::DSWeight::regular), design::DSColor::textMuted);
}

} // namespace ferrick::hub
