/*
 * Builds the cards of the welcome pages: one for the speech model's download, and one for each
 * setup step. Both constructors make all lasting widgets once and then call the card's update
 * method (setPresentation or setState). That method returns early when nothing has changed, and
 * otherwise relabels, shows and hides those same widgets. A press goes out through the callbacks
 * given to the constructor, which may be empty. The card does not change itself on a press: its
 * new look comes when the owner calls the update method again.
 */
#include "FerrickWelcomeViews/WelcomeRows.h"

#include "FerrickDesign/DSLabelLook.h"
#include "FerrickWelcome/WelcomeCopy.h"

#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSProgressBar.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DesignScope.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QLabel>

namespace ferrick::welcome {

using stt::WelcomeModelPresentation;
namespace DSColor = design::DSColor;
namespace DSWeight = design::DSWeight;

// MARK: model row

WelcomeModelRowView::WelcomeModelRowView(const WelcomeModelSetup &setup, const WelcomeModelPresentation &presentation,
                                         std::function<void()> onDownload, std::function<void()> onCancel,
                                         QWidget *parent)
    : WelcomePlate(welcomeColumn(4), 6, parent)
    , m_setup(setup)
    , m_onDownload(std::move(onDownload))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("WelcomeModelRow"));
    setCornerRadius(design::DSRadius::md);
    auto *row = welcomeRow(6);
    auto *texts = welcomeColumn(0);
    m_headline = welcomeText(presentation.headline, 11, DSWeight::medium, DSColor::text);
    m_subtitle = welcomeText(presentation.subtitle, 10, DSWeight::regular, DSColor::textSecondary);
    texts->addWidget(m_headline);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    m_actionFace = new QWidget;
    auto *faceLayout = new QHBoxLayout(m_actionFace);
    faceLayout->setContentsMargins(0, 0, 0, 0);
    auto *button = new design::DSTextButton(design::DSTextButtonSize::Row, m_actionFace);
    button->setObjectName(QStringLiteral("WelcomeModelAction"));
    // One connection serves the row's whole life: pressed() looks up the current action when the
    // click arrives, so nothing is rewired when Download turns into Cancel.
    connect(button, &QAbstractButton::clicked, this, [this] { pressed(); });
    row->addWidget(button, 0, Qt::AlignVCenter);
    m_action = button;
    contentLayout()->addLayout(row);

    m_progress = new design::DSProgressBar(0);
    m_progress->setAccessibleName(setup.progressAccessibilityLabel());
    contentLayout()->addWidget(m_progress);
    // Has to come last, because it writes to the widgets made above and gives the button its
    // title, which the face lacks until then.
    setPresentation(presentation);
}

void WelcomeModelRowView::setPresentation(const WelcomeModelPresentation &presentation)
{
    // An empty m_faceIsCancel marks the call from the constructor. Without this test, a first
    // presentation equal to the default-made m_presentation would pass for no change, and the
    // button and bar would not get their visibility.
    const bool first = !m_faceIsCancel.has_value();
    if (!first && presentation == m_presentation)
        return;
    m_presentation = presentation;
    m_headline->setText(presentation.headline);
    m_subtitle->setText(presentation.subtitle);

    const bool hasAction = presentation.action != WelcomeModelPresentation::Action::None;
    if (hasAction) {
        const bool isCancel = presentation.action == WelcomeModelPresentation::Action::Cancel;
        // A change of look or of wording rebuilds the face. An empty optional differs from both
        // true and false, so the first action gets its face here too.
        if (m_faceIsCancel != isCancel || m_action->text() != presentation.actionLabel) {
            // The title in the action's look: Cancel quieter than Download and Retry.
            QLayout *face = m_actionFace->layout();
            // takeAt gives up the layout's hold on the item but leaves the label a child of the
            // face, so both are deleted here; otherwise the old title would stay beneath the new
            // one.
            while (QLayoutItem *item = face->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            auto *label = welcomeText(presentation.actionLabel, 11, isCancel ? DSWeight::regular : DSWeight::medium,
                                      isCancel ? DSColor::textMuted : DSColor::text);
            label->setWordWrap(false);
            label->setAccentTint(!isCancel);
            face->addWidget(label);
            m_faceIsCancel = isCancel;
            // The button's own text doubles as the record of what the face shows; the test above
            // compares against it next time.
            m_action->setText(presentation.actionLabel);
            m_action->updateGeometry();
        }
        const QString spoken = m_setup.accessibilityLabel(presentation.action);
        if (m_action->accessibleName() != spoken)
            m_action->setAccessibleName(spoken);
    } else if (first) {
        // Ends the first-call state when there is no action to draw. A later Download still gets
        // its face, because the button's text is unset until then and so differs from the label.
        m_faceIsCancel = false;
    }
    m_action->setVisible(hasAction);

    if (presentation.progressFraction)
        m_progress->setFraction(*presentation.progressFraction);
    // A hidden bar keeps its last fraction. The new one is set before the bar is shown again, so
    // the old value does not flash up.
    m_progress->setVisible(presentation.progressFraction.has_value());
}

QAbstractButton *WelcomeModelRowView::actionButton() const
{
    // isHidden reports explicit hiding, whereas isVisible is also false while a parent or the
    // window is not shown yet. The answer therefore holds before the page appears.
    return m_action->isHidden() ? nullptr : m_action;
}

design::DSProgressBar *WelcomeModelRowView::progressBar() const
{
    return m_progress->isHidden() ? nullptr : m_progress;
}

void WelcomeModelRowView::pressed()
{
    // The button does what it shows.
    switch (m_presentation.action) {
    case WelcomeModelPresentation::Action::Cancel:
        if (m_onCancel)
            m_onCancel();
        return;
    case WelcomeModelPresentation::Action::Download:
    // Retry runs the same callback as Download, so the owner is not told which of the two was
    // pressed.
    case WelcomeModelPresentation::Action::Retry:
        if (m_onDownload)
            m_onDownload();
        return;
    // The button is hidden in this case, but a hidden button can still be clicked from code.
    case WelcomeModelPresentation::Action::None:
        return;
    }
}

WelcomeModelRowView::~WelcomeModelRowView() = default;

// MARK: setup row

QString WelcomeSetupRowView::symbol(WelcomeSetupRow row)
{
    switch (row) {
    case WelcomeSetupRow::Accessibility:
        return QStringLiteral("accessibility");
    case WelcomeSetupRow::Microphone:
        return QStringLiteral("mic");
    case WelcomeSetupRow::SpeechModel:
        return QStringLiteral("arrow.down.circle");
    case WelcomeSetupRow::Calendar:
        return QStringLiteral("calendar");
    case WelcomeSetupRow::ScreenRecording:
        return QStringLiteral("rectangle.dashed.badge.record");
    }
    // Reached just for a value outside the enumerators. As there is no default case, a compiler
    // that checks enum switches can point out a new row that lacks a symbol.
    return {};
}

QString WelcomeSetupRowView::caption(WelcomeSetupRow row, const std::optional<stt::TranscriptionModel> &model)
{
    switch (row) {
    case WelcomeSetupRow::Accessibility:
        return QStringLiteral("Shortcuts work in every app, and dictated text lands where you type.");
    case WelcomeSetupRow::Microphone:
        return QStringLiteral("Hears you only while the dictation pill is showing.");
    case WelcomeSetupRow::SpeechModel:
        if (!model)
            return QStringLiteral("Stays on this computer.");
        // A displayName of "X" with 150 megabytes reads "X · 150 MB · stays on this computer." The
        // other rows ignore the model.
        return model->displayName + QStringLiteral(" \u00B7 ") + QString::number(model->megabytes)
            + QStringLiteral(" MB \u00B7 stays on this computer.");
    case WelcomeSetupRow::Calendar:
        return QStringLiteral("Your next meeting in the notch and in Focus.");
    case WelcomeSetupRow::ScreenRecording:
        return QStringLiteral("Pictures of windows for Dock previews and the Alt+Tab switcher.");
    }
    return {};
}

WelcomeSetupRowView::WelcomeSetupRowView(WelcomeSetupRow row, SetupRowState state, bool compact,
                                         std::function<void()> onPress,
                                         const std::optional<stt::TranscriptionModel> &model, QWidget *parent)
    : WelcomePlate(welcomeRow(10), 10, parent)
    , m_row(row)
    , m_state(state)
    , m_compact(compact)
    , m_model(model)
{
    setObjectName(QStringLiteral("WelcomeSetupRow-") + rawValue(row));
    QBoxLayout *layout = contentLayout();
    auto *icon = new WelcomeSymbol(symbol(row), 15, DSColor::text, 24);
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    m_column = welcomeColumn(2);
    // The stretch gives the middle column the spare width, which keeps the spinner, the "On" mark
    // or the button at the far end.
    layout->addLayout(m_column, 1);
    layout->addSpacing(8);

    // The spinner, the "On" mark and the button all exist from the start; setState shows at most
    // one of them.
    m_spinner = new WelcomeSpinner;
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_on = new QWidget;
    auto *on = welcomeRow(4);
    on->setContentsMargins(0, 0, 0, 0);
    m_on->setLayout(on);
    on->addWidget(new WelcomeSymbol(QStringLiteral("checkmark.circle.fill"), 11, DSColor::success));
    auto *word = welcomeText(QStringLiteral("On"), 11, DSWeight::medium, DSColor::text);
    word->setWordWrap(false);
    // Once on, the row speaks its state through its own accessible name, so this word is kept from
    // being read a second time.
    design::DSKit::setAccessibilityHidden(word, true);
    on->addWidget(word);
    layout->addWidget(m_on);
    auto *button = new design::DSButton(QString(), design::DSButton::Variant::Secondary,
                                        design::DSButton::Size::Compact);
    button->setObjectName(QStringLiteral("WelcomeSetupAction"));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(button, &QAbstractButton::clicked, this, [onPress = std::move(onPress)] {
        if (onPress)
            onPress();
    });
    layout->addWidget(button, 0, Qt::AlignVCenter);
    m_action = button;
    // m_state already equals state here. It is m_built, still false, that lets this first call
    // through.
    setState(state);
}

// Adds one line to the middle column and notes it in m_texts, from which setState later removes it
// and texts() reads the lines in display order.
void WelcomeSetupRowView::addText(const QString &text, double size, int weight, design::ThemeToken color)
{
    auto *label = welcomeText(text, size, weight, color);
    design::DSKit::setAccessibilityHidden(label, true);
    m_column->addWidget(label);
    m_texts.append(label);
}

void WelcomeSetupRowView::setState(SetupRowState state)
{
    if (m_built && state == m_state)
        return;
    m_built = true;
    m_state = state;
    const WelcomeSetupRow row = m_row;
    // The texts are heard as the row's one label, never one by one: they are
    // simply made again.
    for (QLabel *label : std::exchange(m_texts, {})) {
        // m_texts was emptied before the loop, so it holds no deleted label and the addText calls
        // below refill it from the top. Deleting at once keeps old and new lines from sharing the
        // column.
        m_column->removeWidget(label);
        delete label;
    }
    addText(displayName(row), 13, DSWeight::medium, DSColor::text);
    if (!m_compact)
        addText(caption(row, m_model), 10, DSWeight::regular, DSColor::textSecondary);
    if (state != SetupRowState::On) {
        if (const auto status = WelcomeCopy::rowStatus(row, state))
            addText(*status, 10, DSWeight::medium, DSColor::text);
    }
    if (row == WelcomeSetupRow::Accessibility
        && (state == SetupRowState::Waiting || state == SetupRowState::Stuck))
        addText(WelcomeCopy::accessibilityPath(), 10, DSWeight::regular, DSColor::textSecondary);

    const QString speech = WelcomeCopy::rowSpeech(row, state);
    // Waiting and On go without a button whatever the copy says. For the other states actionTitle
    // may also give nothing, and then the button is hidden as well.
    const std::optional<QString> title = state == SetupRowState::Waiting || state == SetupRowState::On
        ? std::nullopt
        : WelcomeCopy::actionTitle(row, state);
    m_spinner->setVisible(state == SetupRowState::Waiting);
    m_on->setVisible(state == SetupRowState::On);
    // The button is relabelled and not replaced, so setState may run from within the button's own
    // click.
    if (title) {
        if (m_action->text() != *title) {
            m_action->setText(*title);
            m_action->updateGeometry();
        }
        // The row is one element for assistive technologies: its button
        // speaks the whole row and is what a press acts on.
        if (m_action->accessibleName() != speech)
            m_action->setAccessibleName(speech);
    }
    m_action->setVisible(title.has_value());
    // Without a button the row itself is the element that speaks; with one,
    // a grouping around the button.
    const QAccessible::Role role = title ? QAccessible::Client : QAccessible::StaticText;
    // With a button the row's name is emptied, or the same speech would be heard from both the row
    // and the button.
    setAccessibleName(title ? QString() : speech);
    design::DSKit::setAccessibleValue(this, role, QString());
    // Checked first because the query below would itself create an interface when none exists yet.
    if (QAccessible::isActive()) {
        // An element made for the other role is made again for this one.
        if (QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(this);
            existing && existing->role() != role)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
}

QAbstractButton *WelcomeSetupRowView::actionButton() const
{
    return m_action->isHidden() ? nullptr : m_action;
}

WelcomeSpinner *WelcomeSetupRowView::spinner() const
{
    return m_spinner->isHidden() ? nullptr : m_spinner;
}

WelcomeSetupRowView::~WelcomeSetupRowView() = default;

QStringList WelcomeSetupRowView::texts() const
{
    QStringList result;
    for (const QLabel *label : m_texts)
        result.append(design::labelSourceText(label));
    return result;
}

} // namespace ferrick::welcome
