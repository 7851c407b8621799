#pragma once

#include "FerrickSettings/HotkeyRecorderModel.h"

#include <QAbstractButton>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace ferrick::design {
class DSKeyedRows;
class DSSettingsRow;
} // namespace ferrick::design

namespace ferrick::settings {

class SettingsLabel;

/// The chip of a shortcut recorder: the combination in force, or the prompt
/// while listening, on a rounded outline (the accent while listening).
class HotkeyRecorderChip final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit HotkeyRecorderChip(QWidget *parent = nullptr);
    ~HotkeyRecorderChip() override;

    void setListening(bool listening);
    bool isListening() const { return m_listening; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_listening = false;
};

/// The one control with which a person changes a global shortcut: the chip,
/// "Check it" and "Reset", the status line and the suggestions, in the
/// settings-row layout (Shortcuts page) or stacked (welcome). The state lives
/// in its HotkeyRecorderModel, which ends with the view: a view that leaves
/// while listening stops listening. Its widgets are made once and changed in
/// place; a control that hides while it has the focus hands it to the chip.
/// Main thread only.
class HotkeyRecorderView final : public QWidget
{
    Q_OBJECT

public:
    enum class Style { Stacked, Row };

    HotkeyRecorderView(ShortcutRecorderSetup spec, HotkeyRecorderServices services, Style style,
                       std::optional<QString> rowLabel = std::nullopt, QWidget *parent = nullptr);
    ~HotkeyRecorderView() override;

    HotkeyRecorderModel &model() { return *m_model; }
    HotkeyRecorderChip *chip() const { return m_chip; }
    QAbstractButton *checkButton() const { return m_check; }
    QAbstractButton *resetButton() const { return m_reset; }
    QString statusText() const;
    /// The suggestion buttons shown, in order.
    const std::vector<QAbstractButton *> &suggestionButtons() const { return m_suggestionButtons; }

protected:
    /// A recorder that leaves the screen (its page closed, the panel gone)
    /// stops listening and ends its arrival check, so a late expiry never
    /// acts on a closed page. Judged once the event loop runs again, because
    /// a page that only moves the recorder hides and shows it at once.
    void hideEvent(QHideEvent *event) override;

private:
    void build();
    void refresh();

    std::unique_ptr<HotkeyRecorderModel> m_model;
    Style m_style;
    QString m_rowLabel;
    QVBoxLayout *m_layout;
    HotkeyRecorderChip *m_chip;
    QAbstractButton *m_check;
    QAbstractButton *m_reset;
    /// The settings row of the row style (null when stacked).
    design::DSSettingsRow *m_row = nullptr;
    SettingsLabel *m_status = nullptr;
    QWidget *m_suggestionLine = nullptr;
    std::unique_ptr<design::DSKeyedRows> m_suggestionRows;
    QList<core::HotkeyCombination> m_suggestions;
    std::vector<QAbstractButton *> m_suggestionButtons;
    core::Subscription m_modelSubscription;
    bool m_refreshPending = false;
};

} // namespace ferrick::settings
