#pragma once

#include "FerrickCore/Signal.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace ferrick::design {
class DSButton;
}

namespace ferrick::settings {

class SettingsLabel;

/// The start/stop button of the dictation tab's header: "Start" / "Stop" by
/// the recording state, enabled only when a speech engine ships with the
/// build. It never changes its own title: the tab redraws it.
namespace DictationStartStopButton {
/// Title and spoken label for a recording state.
QString title(bool isRecording);
QString spokenLabel(bool isRecording);
design::DSButton *make(bool isRecording, bool engineAvailable, std::function<void()> action);
} // namespace DictationStartStopButton

/// The hub panel's Dictation tab: a header with the start/stop button, the
/// status line and the dictation settings page below a divider. The speech
/// controller stays outside: the recording state and the toggle come through
/// `Inputs`, which the dictation shell fills. Main thread only.
class DictationTab final : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        /// Whether a dictation is being recorded now (empty: never).
        std::function<bool()> isRecording;
        /// Starts or stops a dictation, as the shortcut does (empty: the button does nothing).
        std::function<void()> onToggleRecording;
        /// Tells the tab when the recording state changed (may be empty).
        std::function<core::Subscription(std::function<void()>)> observeRecording;
        /// Whether a speech-engine program ships with this build.
        bool engineAvailable = false;
        /// The dictation shortcut as shown and as spoken.
        QString shortcut;
        QString shortcutSpoken;
        /// A new dictation settings page (null: none is shown).
        std::function<QWidget *()> makeSettings;
    };

    /// The status line and its spoken form, in that order of precedence:
    /// no engine, recording, otherwise the shortcut.
    static std::pair<QString, QString> statusLine(bool engineAvailable, bool isRecording, const QString &shortcut,
                                                  const QString &shortcutSpoken);

    explicit DictationTab(Inputs inputs, QWidget *parent = nullptr);
    ~DictationTab() override;

    design::DSButton *startStopButton() const { return m_button; }
    QString statusText() const;

    void refresh();

private:
    Inputs m_inputs;
    QWidget *m_headerSlot;
    design::DSButton *m_button = nullptr;
    SettingsLabel *m_status;
    core::Subscription m_recording;
};

} // namespace ferrick::settings
