#pragma once

#include "FerrickWelcome/WelcomeModelSetup.h"
#include "FerrickWelcome/WelcomeSetupRow.h"
#include "FerrickWelcomeViews/WelcomeWidgets.h"

#include "FerrickSTT/WelcomeModelPresentation.h"

#include <functional>
#include <optional>

class QAbstractButton;

namespace ferrick::design {
class DSProgressBar;
}

namespace ferrick::welcome {

/// The speech model card of the setup page and the dictation try-it page:
/// headline and subtitle, one action (Download, Cancel or Retry, none once
/// installed) and, while downloading, a progress bar. A new presentation is
/// shown on the same widgets (setPresentation): a download's progress ten
/// times a second changes the bar and the texts only, so a press on Cancel
/// held across it is never lost, and the button keeps the keyboard from
/// Download to Cancel.
class WelcomeModelRowView final : public WelcomePlate
{
    Q_OBJECT

public:
    WelcomeModelRowView(const WelcomeModelSetup &setup, const stt::WelcomeModelPresentation &presentation,
                        std::function<void()> onDownload, std::function<void()> onCancel, QWidget *parent = nullptr);
    ~WelcomeModelRowView() override;

    void setPresentation(const stt::WelcomeModelPresentation &presentation);
    const stt::WelcomeModelPresentation &presentation() const { return m_presentation; }
    /// Null for the action none.
    QAbstractButton *actionButton() const;
    /// Null without a progress fraction.
    design::DSProgressBar *progressBar() const;

private:
    void pressed();

    WelcomeModelSetup m_setup;
    stt::WelcomeModelPresentation m_presentation;
    std::function<void()> m_onDownload;
    std::function<void()> m_onCancel;
    settings::SettingsLabel *m_headline = nullptr;
    settings::SettingsLabel *m_subtitle = nullptr;
    QAbstractButton *m_action = nullptr;
    /// The button's face, holding its title (made anew when Cancel's quieter look comes or goes).
    QWidget *m_actionFace = nullptr;
    std::optional<bool> m_faceIsCancel;
    design::DSProgressBar *m_progress = nullptr;
};

/// One setup row: the row's symbol, its name, the caption (left out when
/// compact), the status line and, for a pending Accessibility grant, where to
/// find it; then a spinner while waiting, a check mark and "On" once on, or a
/// button with the action's word. The button speaks the row's whole label.
/// A new state is shown on the same row (setState): the button stays the
/// same object while the state has one, so it keeps the keyboard.
class WelcomeSetupRowView final : public WelcomePlate
{
    Q_OBJECT

public:
    /// The row's symbol name.
    static QString symbol(WelcomeSetupRow row);
    /// The row's caption; the speech model's names the offered model.
    static QString caption(WelcomeSetupRow row, const std::optional<stt::TranscriptionModel> &model);

    WelcomeSetupRowView(WelcomeSetupRow row, SetupRowState state, bool compact, std::function<void()> onPress,
                        const std::optional<stt::TranscriptionModel> &model = std::nullopt,
                        QWidget *parent = nullptr);
    ~WelcomeSetupRowView() override;

    void setState(SetupRowState state);

    WelcomeSetupRow row() const { return m_row; }
    SetupRowState state() const { return m_state; }
    /// Null while waiting or on.
    QAbstractButton *actionButton() const;
    /// Null unless waiting.
    WelcomeSpinner *spinner() const;
    /// The texts shown in the middle column, top to bottom.
    QStringList texts() const;

private:
    void addText(const QString &text, double size, int weight, design::ThemeToken color);

    WelcomeSetupRow m_row;
    SetupRowState m_state;
    bool m_compact;
    std::optional<stt::TranscriptionModel> m_model;
    QBoxLayout *m_column = nullptr;
    QAbstractButton *m_action = nullptr;
    WelcomeSpinner *m_spinner = nullptr;
    QWidget *m_on = nullptr;
    QList<QLabel *> m_texts;
    bool m_built = false;
};

} // namespace ferrick::welcome
