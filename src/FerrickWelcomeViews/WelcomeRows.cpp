#include "FerrickWelcomeViews/WelcomeRows.h"

#include "FerrickWelcome/WelcomeCopy.h"

#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSProgressBar.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DesignScope.h"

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
{
    setObjectName(QStringLiteral("WelcomeModelRow"));
    setCornerRadius(design::DSRadius::md);
    auto *row = welcomeRow(6);
    auto *texts = welcomeColumn(0);
    texts->addWidget(welcomeText(presentation.headline, 11, DSWeight::medium, DSColor::text));
    texts->addWidget(welcomeText(presentation.subtitle, 10, DSWeight::regular, DSColor::textSecondary));
    row->addLayout(texts, 1);

    if (presentation.action != WelcomeModelPresentation::Action::None) {
        const bool isCancel = presentation.action == WelcomeModelPresentation::Action::Cancel;
        auto *label = welcomeText(presentation.actionLabel, 11, isCancel ? DSWeight::regular : DSWeight::medium,
                                  isCancel ? DSColor::textMuted : DSColor::text);
        label->setWordWrap(false);
        label->setAccentTint(!isCancel);
        auto *button = new design::DSTextButton(design::DSTextButtonSize::Row, label);
        button->setText(presentation.actionLabel);
        button->setObjectName(QStringLiteral("WelcomeModelAction"));
        button->setAccessibleName(setup.accessibilityLabel(presentation.action));
        const std::function<void()> action = isCancel ? std::move(onCancel) : std::move(onDownload);
        connect(button, &QAbstractButton::clicked, this, [action] {
            if (action)
                action();
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_action = button;
    }
    contentLayout()->addLayout(row);

    if (presentation.progressFraction) {
        m_progress = new design::DSProgressBar(*presentation.progressFraction);
        m_progress->setAccessibleName(setup.progressAccessibilityLabel());
        contentLayout()->addWidget(m_progress);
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
{
    setObjectName(QStringLiteral("WelcomeSetupRow-") + rawValue(row));
    QBoxLayout *layout = contentLayout();
    auto *icon = new WelcomeSymbol(symbol(row), 15, DSColor::text, 24);
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    auto *column = welcomeColumn(2);
    const auto addText = [&](const QString &text, double size, int weight, design::ThemeToken color) {
        auto *label = welcomeText(text, size, weight, color);
        design::DSKit::setAccessibilityHidden(label, true);
        column->addWidget(label);
        m_texts.append(label);
    };
    addText(displayName(row), 13, DSWeight::medium, DSColor::text);
    if (!compact)
        addText(caption(row, model), 10, DSWeight::regular, DSColor::textSecondary);
    if (state != SetupRowState::On) {
        if (const auto status = WelcomeCopy::rowStatus(row, state))
            addText(*status, 10, DSWeight::medium, DSColor::text);
    }
    if (row == WelcomeSetupRow::Accessibility
        && (state == SetupRowState::Waiting || state == SetupRowState::Stuck))
        addText(WelcomeCopy::accessibilityPath(), 10, DSWeight::regular, DSColor::textSecondary);
    layout->addLayout(column, 1);
    layout->addSpacing(8);

    const QString speech = WelcomeCopy::rowSpeech(row, state);
    if (state == SetupRowState::Waiting) {
        m_spinner = new WelcomeSpinner;
        layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    } else if (state == SetupRowState::On) {
        auto *on = welcomeRow(4);
        on->addWidget(new WelcomeSymbol(QStringLiteral("checkmark.circle.fill"), 11, DSColor::success));
        auto *word = welcomeText(QStringLiteral("On"), 11, DSWeight::medium, DSColor::text);
        word->setWordWrap(false);
        design::DSKit::setAccessibilityHidden(word, true);
        on->addWidget(word);
        layout->addLayout(on);
    } else if (const auto title = WelcomeCopy::actionTitle(row, state)) {
        auto *button = new design::DSButton(*title, design::DSButton::Variant::Secondary,
                                            design::DSButton::Size::Compact);
        button->setObjectName(QStringLiteral("WelcomeSetupAction"));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The row is one element for assistive technologies: its button
        // speaks the whole row and is what a press acts on.
        button->setAccessibleName(speech);
        connect(button, &QAbstractButton::clicked, this, [onPress] {
            if (onPress)
                onPress();
        });
        layout->addWidget(button, 0, Qt::AlignVCenter);
        m_action = button;
    }
    if (!m_action) {
        setAccessibleName(speech);
        design::DSKit::setAccessibleValue(this, QAccessible::StaticText, QString());
    }
}

WelcomeSetupRowView::~WelcomeSetupRowView() = default;

QStringList WelcomeSetupRowView::texts() const
{
    QStringList result;
    for (const QLabel *label : m_texts)
        result.append(label->text());
    return result;
}

} // namespace ferrick::welcome
