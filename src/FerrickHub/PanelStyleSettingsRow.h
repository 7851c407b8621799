#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

class QVBoxLayout;
class QVariantAnimation;

namespace ferrick::design {
class DSBorderedButton;
class DSSegmented;
class DSSettingsRow;
} // namespace ferrick::design

namespace ferrick::hub {

class PanelStyleSettings;

/// The "Panel style" settings row: Notch or Bubble, with a "Restart now"
/// button in the accent and a caption while the choice differs from the
/// running style. The button fades in and out (ease-out) as a restart becomes
/// needed or not; the row, its caption and its controls are the same widgets
/// for the row's life, so a press keeps the focus. Main thread only.
class PanelStyleSettingsRow final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString idleCaption =
        QStringLiteral("Notch hangs from the top edge. Bubble is a round button at the edge of the screen.");
    /// How long the restart button takes to fade in or out.
    static constexpr int restartFadeMs = 150;

    /// `settings` must outlive the row.
    explicit PanelStyleSettingsRow(PanelStyleSettings &settings, QWidget *parent = nullptr);
    ~PanelStyleSettingsRow() override;

    design::DSSettingsRow *row() const { return m_row; }
    /// The caption for the current state, and whether it reads as an error.
    QString caption() const;
    bool captionIsError() const;
    /// The "Restart now" button (hidden while no restart is needed and its
    /// fade-out has ended) and its fade (tests drive it with setCurrentTime).
    design::DSBorderedButton *restartButton() const { return m_restart; }
    QVariantAnimation *restartFade() const { return m_restartFade; }
    /// How much of the button shows: 0 gone, 1 fully there.
    double restartOpacity() const { return m_restartOpacity; }

private:
    void refresh();
    void showRestartOpacity(double opacity);

    PanelStyleSettings &m_settings;
    QVBoxLayout *m_layout;
    QWidget *m_control;
    design::DSBorderedButton *m_restart;
    design::DSSegmented *m_segmented;
    QVariantAnimation *m_restartFade;
    double m_restartOpacity = 0;
    design::DSSettingsRow *m_row = nullptr;
    core::Subscription m_subscription;
};

} // namespace ferrick::hub
