#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSTT/DictationEntry.h"

#include <QLocale>
#include <QTimeZone>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace ferrick::design {
class DSButton;
class DSKeyedRows;
} // namespace ferrick::design
namespace ferrick::platform {
class MainQueue;
}
namespace ferrick::stt {
class DictationHistoryStore;
class DictationSettings;
class RecoveredRecordings;
} // namespace ferrick::stt

namespace ferrick::settings {

class DictationSettingsView;
class SettingsLabel;

/// The start/stop button of the dictation tab's header: "Start" / "Stop" by
/// the recording state, enabled only when a speech engine ships with the
/// build. It never changes its own title: the tab gives it the new state.
namespace DictationStartStopButton {
/// Title and spoken label for a recording state.
QString title(bool isRecording);
QString spokenLabel(bool isRecording);
design::DSButton *make(bool isRecording, bool engineAvailable, std::function<void()> action);
/// Gives a made button a new state in place (title, spoken label, enabled).
void update(design::DSButton &button, bool isRecording, bool engineAvailable);
} // namespace DictationStartStopButton

/// The hub panel's Dictation tab: a header with the start/stop button, then in
/// a scroll view the status line, the button that turns an audio file into a
/// note, the kept recordings of failed dictations, the dictation history (or
/// the switch that turns it on) and the dictation settings page below a
/// divider. It stores nothing itself: it reads and writes the dictation
/// settings, the history store and the kept recordings, and starts dictation
/// and file transcription through closures. Main thread only.
class DictationTab final : public QWidget
{
    Q_OBJECT

public:
    using Observe = std::function<core::Subscription(std::function<void()>)>;

    struct Inputs {
        /// The dictation preferences (`keepsHistory`); null: the history reads as off
        /// and its switch is not offered.
        stt::DictationSettings *settings = nullptr;
        /// The history store, opened on first use; empty or null: none (the
        /// history then reads as empty).
        std::function<stt::DictationHistoryStore *()> history;
        /// Whether a dictation is being recorded now (empty: never).
        std::function<bool()> isRecording;
        /// Starts or stops a dictation, as the shortcut does (empty: the button does nothing).
        std::function<void()> onToggleRecording;
        /// Whether a speech-engine program ships with this build.
        bool engineAvailable = false;
        /// The dictation shortcut as shown and as spoken.
        QString shortcut;
        QString shortcutSpoken;
        /// Lets a person pick an audio file and turns it into a note (empty: the
        /// file button does nothing).
        std::function<void()> onTranscribeFile;
        /// Whether a file is being transcribed now, from anywhere (empty: never).
        std::function<bool()> isTranscribingFile;
        /// A new dictation settings page (empty, or null from it: none is shown).
        std::function<DictationSettingsView *()> makeSettings;
        /// The kept recordings of failed dictations (null: the section stays empty).
        /// Must outlive the tab.
        stt::RecoveredRecordings *recovered = nullptr;

        /// Tell the tab when the recording state or the file-transcription
        /// state changed, so it redraws (each may be empty).
        Observe observeRecording;
        Observe observeFileTranscription;
        /// Puts a copied history entry on the clipboard as plain text (empty: nothing is copied).
        std::function<void(const QString &)> copyText;
        /// Clears the "copied" mark after its time (null: the mark stays until the next copy).
        platform::MainQueue *mainQueue = nullptr;
        /// Now in seconds since 1970, and the zone and locale dates are worded in.
        std::function<double()> now;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        QLocale locale;
    };

    /// How long a copied entry reads "copied".
    static constexpr double copiedMarkSeconds = 1.5;
    static inline const QString fileCaption =
        QStringLiteral("The same engine, reading a recording instead of the microphone. It becomes a note named after "
                       "the file.");
    static inline const QString emptyHistoryText = QStringLiteral("Nothing dictated yet.");
    static inline const QString historySwitchLabel = QStringLiteral("Keep a history of dictations");

    /// The status line and its spoken form, in that order of precedence:
    /// no engine, recording, otherwise the shortcut.
    static std::pair<QString, QString> statusLine(bool engineAvailable, bool isRecording, const QString &shortcut,
                                                  const QString &shortcutSpoken);
    /// The file button's title while a file is or is not being transcribed.
    static QString fileButtonTitle(bool isTranscribingFile);
    /// The caption under the history switch while history is off.
    static QString historyOffCaption();

    explicit DictationTab(Inputs inputs, QWidget *parent = nullptr);
    ~DictationTab() override;

    design::DSButton *startStopButton() const { return m_button; }
    QString statusText() const;

    /// The listed history (newest first) and the entry that reads "copied".
    const std::vector<stt::DictationEntry> &entries() const { return m_entries; }
    std::optional<QUuid> justCopied() const { return m_justCopied; }

    /// Refreshes the kept recordings and reloads the history from the store;
    /// done each time the tab comes on screen.
    void reload();
    /// Copies the entry's whole text and marks it "copied" for a moment (what a click on its row does).
    void copy(const stt::DictationEntry &entry);
    /// Empties the store and then the list ("Clear all"); with a main queue the
    /// erase runs off the main thread. An erase that fails leaves the list as
    /// it is (every row is still stored) and says why (`historyProblem`).
    void clearHistory();
    /// Why the last erase failed, as the tab shows it; none after a success.
    std::optional<QString> historyProblem() const { return m_historyProblem; }
    static QString notErasedText(const QString &reason);
    /// What the history switch does: stores the choice, then loads the history
    /// when on, or erases it when off.
    void setKeepsHistory(bool on);

    /// Brings every part that follows the inputs (status, header button, file
    /// row, kept recordings, history) to their current state in place: a
    /// control stays the same object while what it shows stays, and a part
    /// or row is made or removed only when what it shows comes or goes (the
    /// focus then goes to a neighbour in the tab). The settings page below
    /// stays as it is.
    void refresh();

    /// Controls shown now (not those on their way out), for tests: found by object name
    /// ("fileButton", "clearAll", "historySwitch", "history:<uuid>",
    /// "recognize:<uuid>", "discard:<uuid>").
    QAbstractButton *button(const QString &name) const;
    /// The settings page below the divider, when one was made.
    DictationSettingsView *settingsPage() const { return m_settingsPage; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeFilePart();
    void updateFileRow();
    QWidget *makeRecoveredPart();
    void updateRecovered();
    QWidget *makeHistoryPart();
    void updateHistory();
    stt::DictationHistoryStore *historyStore() const;
    void historyCleared(const std::optional<QString> &failure);
    bool keepsHistory() const;
    double now() const;

    Inputs m_inputs;
    QWidget *m_headerSlot;
    design::DSButton *m_button = nullptr;
    SettingsLabel *m_status = nullptr;
    QAbstractButton *m_fileButton = nullptr;
    QAbstractButton *m_clearAll = nullptr;
    QLabel *m_problem = nullptr;
    /// The tab's parts (status, file row, kept recordings, history), the kept
    /// recordings' rows and the history's rows (or its empty or off state),
    /// each kept by what it shows.
    std::unique_ptr<design::DSKeyedRows> m_parts;
    std::unique_ptr<design::DSKeyedRows> m_recoveredRows;
    std::unique_ptr<design::DSKeyedRows> m_historyRows;
    DictationSettingsView *m_settingsPage = nullptr;
    std::vector<stt::DictationEntry> m_entries;
    std::optional<QUuid> m_justCopied;
    std::optional<QString> m_historyProblem;
    bool m_clearing = false;
    std::vector<core::Subscription> m_subscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::settings
