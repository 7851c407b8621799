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
/// installed) and, while downloading, a progress bar. Keeps no state: the
/// caller builds it anew from a fresh presentation.
class WelcomeModelRowView final : public WelcomePlate
{
    Q_OBJECT

public:
    WelcomeModelRowView(const WelcomeModelSetup &setup, const stt::WelcomeModelPresentation &presentation,
                        std::function<void()> onDownload, std::function<void()> onCancel, QWidget *parent = nullptr);
    ~WelcomeModelRowView() override;

    /// Null for the action none.
    QAbstractButton *actionButton() const { return m_action; }
    /// Null without a progress fraction.
    design::DSProgressBar *progressBar() const { return m_progress; }

private:
    QAbstractButton *m_action = nullptr;
    design::DSProgressBar *m_progress = nullptr;
};

/// One setup row: the row's symbol, its name, the caption (left out when
/// compact), the status line and, for a pending Accessibility grant, where to
/// find it; then a spinner while waiting, a check mark and "On" once on, or a
/// button with the action's word. The button speaks the row's whole label.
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

    WelcomeSetupRow row() const { return m_row; }
    SetupRowState state() const { return m_state; }
    /// Null while waiting or on.
    QAbstractButton *actionButton() const { return m_action; }
    /// Null unless waiting.
    WelcomeSpinner *spinner() const { return m_spinner; }
    /// The texts shown in the middle column, top to bottom.
    QStringList texts() const;

private:
    WelcomeSetupRow m_row;
    SetupRowState m_state;
    QAbstractButton *m_action = nullptr;
    WelcomeSpinner *m_spinner = nullptr;
    QList<QLabel *> m_texts;
};

} // namespace ferrick::welcome
