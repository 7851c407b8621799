/*
 * Shows a title and a detail line for the current opening state, and swaps them for a built tab
 * once the state input gives nothing. The constructor subscribes to changes and then runs
 * refresh() itself, so the first text does not wait for a change. refresh() reads the state afresh
 * on each run until m_tab is set; after that it returns at once.
 */
#include "FerrickApp/notes/NotesOpeningPage.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSLabelLook.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrick::app {

NotesOpeningPage::NotesOpeningPage(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_layout(new QVBoxLayout(this))
    , m_message(new QWidget(this))
    , m_title(new QLabel(m_message))
    , m_detail(new QLabel(m_message))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_message);
    auto *column = new QVBoxLayout(m_message);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(6);
    // Equal stretches above the title and below the detail keep the two lines centred vertically.
    column->addStretch(1);
    m_title->setWordWrap(true);
    m_detail->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    column->addStretch(1);
    // One element for a screen reader: its name carries both lines.
    m_message->setFocusPolicy(Qt::StrongFocus);
    for (QLabel *label : {m_title, m_detail})
        design::DSKit::setAccessibilityHidden(label, true);
    applyDesign();
    // Subscribing comes before the first refresh(): if the state is already empty, that call drops
    // the subscription, which in the other order would be made afterwards and kept.
    if (m_inputs.observe)
        m_subscription = m_inputs.observe([this] { refresh(); });
    refresh();
}

NotesOpeningPage::~NotesOpeningPage() = default;

QString NotesOpeningPage::titleShown() const
{
    return design::labelSourceText(m_title);
}

QString NotesOpeningPage::detailShown() const
{
    return m_detail->text();
}

void NotesOpeningPage::refresh()
{
    if (m_tab)
        return;
    // A missing state function counts as open notes, so the page goes straight to building the
    // tab.
    const std::optional<NotesOpening> state = m_inputs.state ? m_inputs.state() : std::nullopt;
    if (!state) {
        // The notes are open: the tab takes the page's place.
        m_subscription.reset();
        m_tab = m_inputs.makeTab ? m_inputs.makeTab() : nullptr;
        if (!m_tab)
            return;
        m_message->hide();
        m_layout->addWidget(m_tab);
        // Focus moves to the new tab when the page is on screen; a tab built behind another page
        // does not ask for it.
        if (isVisible())
            m_tab->setFocus(Qt::OtherFocusReason);
        return;
    }
    design::setLabelText(m_title, state->title);
    design::setLabelText(m_detail, state->detail);
    m_detail->setVisible(!state->detail.isEmpty());
    // A title "A" with detail "B" is spoken as "A B"; with an empty detail it is just "A", without
    // a trailing space.
    const QString spoken = state->detail.isEmpty() ? state->title : state->title + QLatin1Char(' ') + state->detail;
    m_message->setAccessibleName(spoken);
    design::DSKit::setAccessibleValue(m_message, QAccessible::StaticText, QString());
}

bool NotesOpeningPage::event(QEvent *event)
{
    if (event->type() == design::DesignScope::changeEventType())
        applyDesign();
    return QWidget::event(event);
}

void NotesOpeningPage::applyDesign()
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    design::applyLabelLook(m_title, design::DSFont::headline, design::DSColor::text, env);
    design::applyLabelLook(m_detail, design::DSFont::text(11, design::DSWeight::regular), design::DSColor::textSecondary, env);
}

} // namespace ferrick::app
