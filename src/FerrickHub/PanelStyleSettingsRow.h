#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QWidget>

class QVBoxLayout;

namespace ferrick::design {
class DSSettingsRow;
}

namespace ferrick::hub {

class PanelStyleSettings;

/// The "Panel style" settings row: Notch or Bubble, with a "Restart now"
/// button and a caption while the choice differs from the running style.
/// Rebuilt after every change of the settings. Main thread only.
class PanelStyleSettingsRow final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString idleCaption =
        QStringLiteral("Notch hangs from the top edge. Bubble is a round button at the edge of the screen.");

    /// `settings` must outlive the row.
    explicit PanelStyleSettingsRow(PanelStyleSettings &settings, QWidget *parent = nullptr);
    ~PanelStyleSettingsRow() override;

    design::DSSettingsRow *row() const { return m_row; }
    /// The caption for the current state, and whether it reads as an error.
    QString caption() const;
    bool captionIsError() const;

private:
    void rebuild();

    PanelStyleSettings &m_settings;
    QVBoxLayout *m_layout;
    design::DSSettingsRow *m_row = nullptr;
    core::Subscription m_subscription;
};

} // namespace ferrick::hub
