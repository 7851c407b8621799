/*
 * Draws a shortcut recorder and passes clicks on to its model. The chip starts listening, "Check
 * it" begins the arrival check, and "Reset" and the suggestion buttons hand over a chord. Nothing
 * is updated from inside a click: a model change queues one refresh(), which copies texts,
 * visibility, status and suggestions from the model onto widgets that build() made once. The
 * constructor therefore has to build before it observes and refreshes. Hiding the view ends
 * listening and a waiting check, unless it is visible again by the time the queued call runs.
 */
#include "FerrickSettings/HotkeyRecorderView.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickSettings/SettingsLabel.h"

#include "FerrickDesign/DSKeyboardReach.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSReadingOrder.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DesignScope.h"

#include <QApplication>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ferrick::settings {

namespace {

constexpr double chipPadding = 8;
// Keeps the chip from shrinking to a sliver around a short chord such as a single key.
constexpr double chipMinWidth = 96;
constexpr double chipHeight = 24;

// The button comes without a parent; the layout it is added to gives it one. An empty spoken name
// is a placeholder that refresh() replaces.
QAbstractButton *textButton(const QString &title, bool accent, const QString &spoken)
{
    auto *label = new SettingsLabel(title, design::DSFont::text(11, design::DSWeight::regular),
                                    design::DSInkRole::Secondary);
    // One line only, so that the button's width follows its text instead of wrapping in a narrow
    // row.
    label->setWordWrap(false);
    label->setAccentTint(accent);
    auto *button = new design::DSTextButton(design::DSTextButtonSize::Row, label);
    button->setAccessibleName(spoken);
    return button;
}

} // namespace

HotkeyRecorderChip::HotkeyRecorderChip(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Space and Return start listening; a focus that came by keyboard draws the ring.
    design::DSKeyboardReach::makeReachable(this);
}

HotkeyRecorderChip::~HotkeyRecorderChip() = default;

void HotkeyRecorderChip::setListening(bool listening)
{
    if (m_listening == listening)
        return;
    // Listening changes the font weight as well as the outline, so the size hint has to be asked
    // for again, not just the painting.
    m_listening = listening;
    updateGeometry();
    update();
}

QSize HotkeyRecorderChip::sizeHint() const
{
    // The font must be the one paintEvent() uses, or the text would be measured in one weight and
    // drawn in another.
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const auto font = design::DSKit::font(
        design::DSFont::text(13, m_listening ? design::DSWeight::regular : design::DSWeight::medium), env);
    // Text 60 wide needs 60 + 16 = 76 and gets the minimum of 96; text 100.2 wide needs 116.2 and
    // is rounded up to 117, so its end is not cut off.
    const double width = design::DSKit::textSize(font, text()).width() + 2 * chipPadding;
    return {int(std::ceil(std::max(chipMinWidth, width))), int(chipHeight)};
}

bool HotkeyRecorderChip::event(QEvent *event)
{
    // A changed design environment can alter both font and colours, so the chip is measured and
    // painted anew. The event still goes on to the base class.
    if (design::DSKit::isEnvironmentChange(event)) {
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

void HotkeyRecorderChip::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit in on each side: a chip of 100 by 24 is outlined over 99 by 23, starting at 0.5,
    // 0.5.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Listening shows in the outline as well as the text: the accent tint at 1.5 wide instead of
    // the plain outline at 1.
    const QColor outline = m_listening ? env.accentColor(design::DSAccentRole::Tint)
                                       : design::DSInk::color(design::DSInkRole::Outline, env);
    design::DSRoundedRectangle(design::DSRadiusRole::Sm)
        .strokeBorder(outline, m_listening ? 1.5 : 1.0)
        .draw(painter, area, env.styleTokens());
    const auto font = design::DSKit::font(
        design::DSFont::text(13, m_listening ? design::DSWeight::regular : design::DSWeight::medium), env);
    design::DSKit::drawText(painter, QRectF(rect()).adjusted(chipPadding, 0, -chipPadding, 0), font, text(),
                            design::DSInk::color(design::DSInkRole::Text, env), Qt::AlignCenter);
    if (design::DSKit::showsFocusRing(this)) {
        // Inside the outline, over the face the chip lets through.
        const double inset = m_listening ? 1.5 : 1.0;
        design::DSKit::paintFocusRing(
            painter, design::dsClipPath(QRectF(rect()).adjusted(inset, inset, -inset, -inset), env.styleTokens(),
                                        design::DSRadiusRole::Sm),
            env);
    }
}

// The spec is moved into the model, so the fallback for the row label is read back from the
// model's setup. This needs m_model to be initialised before m_rowLabel.
HotkeyRecorderView::HotkeyRecorderView(ShortcutRecorderSetup spec, HotkeyRecorderServices services, Style style,
                                       std::optional<QString> rowLabel, QWidget *parent)
    : QWidget(parent)
    , m_model(std::make_unique<HotkeyRecorderModel>(std::move(spec), services))
    , m_style(style)
    , m_rowLabel(rowLabel.value_or(m_model->setup().title))
    , m_layout(new QVBoxLayout(this))
    , m_chip(new HotkeyRecorderChip)
    , m_check(textButton(QStringLiteral("Check it"), true, QString()))
    , m_reset(textButton(QStringLiteral("Reset"), false, QString()))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_chip->setObjectName(QStringLiteral("recorderChip"));
    m_check->setObjectName(QStringLiteral("recorderCheck"));
    m_reset->setObjectName(QStringLiteral("recorderReset"));
    connect(m_chip, &QAbstractButton::clicked, this, [this] { m_model->startListening(); });
    connect(m_check, &QAbstractButton::clicked, this, [this] { m_model->beginCheck(); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_model->resetToDefault(); });
    // Comes before the subscription and the first refresh, since refresh() writes to the status
    // label and suggestion rows made here.
    build();
    // Several changes in one turn give one refresh. A recorded chord that is accepted can emit
    // when listening stops, at the end of the pick and when the check begins; the first queues
    // refresh() and the others find it pending.
    m_modelSubscription = m_model->observe([this] {
        // The model may change from inside a click on a control; what it shows
        // is set once that click is done.
        if (m_refreshPending)
            return;
        m_refreshPending = true;
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    refresh();
}

HotkeyRecorderView::~HotkeyRecorderView()
{
    // Unsubscribed before the model ends, so nothing it does while ending can queue a refresh on a
    // view that is being destroyed.
    m_modelSubscription.reset();
    // The model stops listening as it ends.
    m_model.reset();
}

void HotkeyRecorderView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised; the
    // recorder carries on through it.
    if (event->spontaneous())
        return;
    // Looked at again once the current events are done: a view that is hidden and shown again in
    // one go, as when it moves to another parent, keeps listening. If the view is destroyed first,
    // Qt drops the call and the destructor does the stopping.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                return;
            m_model->stopListening();
            m_model->cancelCheck();
        },
        Qt::QueuedConnection);
}

QString HotkeyRecorderView::statusText() const
{
    return m_model->status().text;
}

void HotkeyRecorderView::build()
{
    // Every part is made once: a state change sets texts, inks and shown
    // states on the same widgets, so the chip, "Check it" and "Reset" keep the
    // focus and a screen reader's place through listening, a pick or a check.
    auto *controls = new QWidget;
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // In a settings row the chip stands last, at the trailing edge; otherwise it comes first,
    // under the title, with a stretch after the controls.
    const std::vector<QWidget *> order = m_style == Style::Row
                                             ? std::vector<QWidget *>{m_reset, m_check, m_chip}
                                             : std::vector<QWidget *>{m_chip, m_check, m_reset};
    for (QWidget *control : order)
        row->addWidget(control);

    m_status = new SettingsLabel(QString(), design::DSFont::text(11, design::DSWeight::regular),
                                 design::DSInkRole::Secondary);
    // In a row the status is shown as the row's caption. The label is still made, hidden and owned
    // by the view, so refresh() can write to it in either style.
    if (m_style == Style::Row) {
        m_row = new design::DSSettingsRow(m_rowLabel, {}, controls);
        m_layout->addWidget(m_row);
        m_status->hide();
        m_status->setParent(this);
    } else {
        m_layout->addWidget(new SettingsLabel(m_model->setup().title,
                                              design::DSFont::text(13, design::DSWeight::medium),
                                              design::DSInkRole::Text));
        row->addStretch(1);
        m_layout->addWidget(controls);
        m_layout->addWidget(m_status);
    }
    // Tab meets the controls as they stand, left to right.
    design::DSReadingOrder::chainLayout(controls);

    m_suggestionLine = new QWidget;
    auto *line = new QHBoxLayout(m_suggestionLine);
    line->setContentsMargins(0, 0, 0, m_style == Style::Row ? 8 : 0);
    line->setSpacing(6);
    line->addWidget(new SettingsLabel(QStringLiteral("Try"), design::DSFont::text(11, design::DSWeight::regular),
                                      design::DSInkRole::Secondary));
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    line->addLayout(buttons);
    line->addStretch(1);
    // Runs for a key that has no row yet and finds its chord by display text in m_suggestions, so
    // that list must be set before setKeys() is called.
    m_suggestionRows = std::make_unique<design::DSKeyedRows>(buttons, [this](const QString &key) -> QWidget * {
        const auto suggestion = std::find_if(m_suggestions.begin(), m_suggestions.end(),
                                             [&](const core::HotkeyCombination &c) { return c.displayString() == key; });
        // Made only for a key of the suggestions just listed.
        const core::HotkeyCombination combination = *suggestion;
        auto *label = new SettingsLabel(key, design::DSFont::text(11, design::DSWeight::medium),
                                        design::DSInkRole::Text);
        label->setWordWrap(false);
        label->setAccentTint(true);
        auto *button = new design::DSTextButton(design::DSTextButtonSize::Row, label);
        button->setAccessibleName(HotkeyRecorderModel::suggestionSpokenLabel(combination));
        // The button holds its own copy of the chord, because m_suggestions is replaced at each
        // refresh while a row whose key stays is kept.
        connect(button, &QAbstractButton::clicked, this, [this, combination] { m_model->choose(combination); });
        return button;
    });
    m_suggestionLine->hide();
    m_layout->addWidget(m_suggestionLine);
}

void HotkeyRecorderView::refresh()
{
    // Cleared first, so a model change during this refresh queues another one instead of being
    // lost.
    m_refreshPending = false;
    const HotkeyRecorderModel &model = *m_model;
    m_chip->setText(model.chipText());
    m_chip->setListening(model.isListening());
    // A name change on the focused chip is what a screen reader speaks:
    // "Listening for a new …" as Space starts listening.
    if (m_chip->accessibleName() != model.chipSpokenLabel())
        m_chip->setAccessibleName(model.chipSpokenLabel());
    if (m_check->accessibleName() != model.checkSpokenLabel())
        m_check->setAccessibleName(model.checkSpokenLabel());
    if (m_reset->accessibleName() != model.resetSpokenLabel())
        m_reset->setAccessibleName(model.resetSpokenLabel());

    // A control that goes while it has the focus hands it to the chip, the
    // recorder's own place, rather than to whatever follows in the window.
    QWidget *focused = QApplication::focusWidget();
    // Noted before the visibility changes below, because Qt moves the focus away from a widget as
    // it is hidden.
    const bool hadFocus = focused && isAncestorOf(focused);
    // The way the focus came is carried over to the chip: after keyboard use it gets a Tab reason,
    // after a mouse click a mouse reason, and so the ring appears or stays away accordingly.
    const Qt::FocusReason reason = hadFocus && focused->property("dsKeyboardFocus").toBool() ? Qt::TabFocusReason
                                                                                            : Qt::MouseFocusReason;
    m_check->setVisible(model.showsCheck());
    m_reset->setVisible(model.showsReset());

    const HotkeyRecorderModel::Status status = model.status();
    design::setLabelText(m_status, status.text);
    m_status->setInk(status.isError ? design::DSInkRole::Danger : design::DSInkRole::Secondary);
    if (m_row) {
        // An empty status removes the caption altogether rather than leaving an empty one in the
        // row.
        if (status.text.isEmpty())
            m_row->setCaption(std::nullopt);
        else
            m_row->setCaption(status.text, status.isError);
    }

    // Set before setKeys(), whose row maker looks the new keys up in this list.
    m_suggestions = model.suggestions();
    QStringList keys;
    for (const core::HotkeyCombination &suggestion : m_suggestions)
        keys << suggestion.displayString();
    m_suggestionRows->setKeys(keys);
    // Collected afresh each time, since setKeys() may have removed buttons that the old list still
    // pointed to.
    m_suggestionButtons.clear();
    for (const QString &key : keys)
        m_suggestionButtons.push_back(m_suggestionRows->row<QAbstractButton>(key));
    m_suggestionLine->setAccessibleName(model.suggestionsSpokenLabel());
    // Without suggestions the whole line goes, including the word "Try" and its margin.
    m_suggestionLine->setVisible(!keys.isEmpty());

    // Steps in only when the focus was inside and has been lost. Clicking "Reset" makes the
    // default current, "Reset" then hides, and the chip takes the focus; a control that is still
    // visible keeps it.
    if (hadFocus) {
        QWidget *now = QApplication::focusWidget();
        if (!now || !isAncestorOf(now) || !now->isVisible())
            m_chip->setFocus(reason);
    }
}

} // namespace ferrick::settings
