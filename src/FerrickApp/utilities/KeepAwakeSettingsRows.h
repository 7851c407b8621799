#pragma once

#include "FerrickCoreTypes/Signal.h"

#include "FerrickAwake/KeepAwakeChoice.h"

#include <QWidget>

#include <optional>

class QTimer;

namespace ferrick::design {
class DSSettingsChoice;
class DSSettingsRow;
class DSSettingsToggleRow;
} // namespace ferrick::design

namespace ferrick::app {

class KeepAwakeAssembly;

/// The General page's keep-awake rows: the choice with the state line and the
/// closed-lid note (redrawn every 15 s while shown, the environment read
/// again when it appears), "Keep the screen on too", and the low-battery
/// cut-off. The rows are made once; a change redraws their texts and values
/// in place. Main thread only.
class KeepAwakeSettingsRows final : public QWidget
{
    Q_OBJECT

public:
    explicit KeepAwakeSettingsRows(KeepAwakeAssembly &assembly, QWidget *parent = nullptr);
    ~KeepAwakeSettingsRows() override;

    design::DSSettingsRow *choiceRow() const { return m_choiceRow; }
    design::DSSettingsChoice *choice() const { return m_choice; }
    design::DSSettingsToggleRow *screenRow() const { return m_screen; }
    design::DSSettingsChoice *cutoff() const { return m_cutoff; }
    /// Redraws the rows in place from the controller and the settings.
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build(const QString &line, const std::optional<QString> &note, awake::KeepAwakeChoice current);

    KeepAwakeAssembly &m_assembly;
    QTimer *m_timeline;
    core::Subscription m_changes;
    design::DSSettingsRow *m_choiceRow = nullptr;
    design::DSSettingsChoice *m_choice = nullptr;
    design::DSSettingsToggleRow *m_screen = nullptr;
    design::DSSettingsChoice *m_cutoff = nullptr;
};

} // namespace ferrick::app
