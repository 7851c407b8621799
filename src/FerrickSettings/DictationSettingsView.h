#pragma once

#include "FerrickSettings/DictationModelSection.h"
#include "FerrickSettings/SettingsChoiceLabels.h"

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSTT/DictationEntry.h"
#include "FerrickSTT/TranscriptCleanupModel.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace ferrick::stt {
class DictationHistoryStore;
class DictationSettings;
} // namespace ferrick::stt
namespace ferrick::design {
class DSSettingsChoice;
class DSTextField;
} // namespace ferrick::design

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::settings {

/// The dictation page: the general rows (trigger, Accessibility, sounds, media,
/// filler words, clean-up, delivery, microphone, language), the "Transcription
/// model" section, the dictionary of corrections, the snippets and the history
/// group. Every control reads and writes `DictationSettings` at once; the page
/// keeps only the text being typed into its add rows, the history entries and
/// the Accessibility state as last read (both read again each time the page
/// comes on screen). Shown as the Dictation section of the settings page
/// without its own header (the page shell draws it) and under the Dictation
/// tab without the history group. The page is made once: its rows are kept by
/// key and changed in place, so a control the person uses is the same object
/// afterwards (keyboard focus and a screen reader's place stay). Main thread only.
class DictationSettingsView final : public QWidget
{
    Q_OBJECT

public:
    /// What the page reaches besides the settings; each may be left empty.
    struct Links {
        /// The dictation history; null when it cannot be opened.
        std::function<stt::DictationHistoryStore *()> history;
        /// Asks for Accessibility through the permission coordinator; empty: no grant button.
        std::function<void()> requestAccessibility;
        /// Whether Accessibility is in force, read afresh at each call; empty: never.
        std::function<bool()> isAccessibilityTrusted;
        /// Calls the handler after each change of the known permission states.
        std::function<core::Subscription(std::function<void()>)> observePermissions;
        /// Puts a text on the clipboard; empty: the application's clipboard.
        std::function<void(const QString &)> copyText;
        /// Seconds since 1970 for the retention sweep; empty: the system clock.
        std::function<double()> now;
        /// Where the history's background writes (erase, sweep) answer; null:
        /// they are written in place.
        platform::MainQueue *mainQueue = nullptr;
        /// Whether the clean-up model can be used, as last found, without
        /// waiting; empty: it cannot.
        std::function<stt::CleanupAvailability()> cleanupAvailability;
        /// Has the model looked again, without waiting; the handler is called
        /// once, on any thread, when it has. Asked each time the page shows.
        std::function<void(std::function<void()>)> refreshCleanupAvailability;
        /// Has the input devices read again, without waiting; asked each time the page shows.
        std::function<void()> refreshDevices;
        /// Calls the handler, on the main thread, after each change of the input devices.
        std::function<core::Subscription(std::function<void()>)> observeDevices;
    };

    struct Inputs {
        /// True: a "Dictation" header heads the page.
        bool showsSectionLabel = false;
        /// The dictation preferences; null: only the model section.
        stt::DictationSettings *settings = nullptr;
        /// Called after a trigger mode was picked (the new mode is stored first).
        std::function<void()> onTriggerModeChanged;
        /// The input devices as last known, without waiting; read when the
        /// page is made, comes on screen and the devices change. Empty: none listed.
        std::function<QList<SettingsChoiceLabels::InputDevice>()> devices;
        DictationModelSection::Inputs models;
        Links links;
        /// True: the history group is left out (a host that lists the history itself).
        bool hidesHistory = false;
    };

    static inline const QString triggerTitle = QStringLiteral("Dictation trigger");
    static inline const QString microphoneTitle = QStringLiteral("Microphone for dictation");
    static inline const QString languageTitle = QStringLiteral("Dictation language");
    static inline const QString accessibilityTitle = QStringLiteral("Accessibility");
    static inline const QString cleanupTitle = QStringLiteral("Clean up dictation");
    static inline const QString keepHistoryTitle = QStringLiteral("Keep a history of dictations");
    static inline const QString retentionTitle = QStringLiteral("Keep transcripts for");
    static inline const QString emptyHistoryTitle = QStringLiteral("Nothing yet");
    static inline const QString eraseHistoryTitle = QStringLiteral("Erase the history");
    static inline const QString grantTitle = QStringLiteral("Grant Accessibility");
    /// How many of the newest dictations the history group lists.
    static constexpr int listedEntries = 8;

    /// The retention menu's text for a number of days ("Forever" for no age limit).
    static QString retentionLabel(qint64 days);

    explicit DictationSettingsView(Inputs inputs, QWidget *parent = nullptr);
    ~DictationSettingsView() override;

    DictationModelSection *modelSection() const { return m_models; }
    /// The labels of the rows shown, top to bottom, model rows left out.
    QStringList rowLabels() const;
    QWidget *row(const QString &label) const;
    design::DSTextField *heardField() const { return m_heard; }
    design::DSTextField *writtenField() const { return m_written; }
    design::DSTextField *triggerField() const { return m_trigger; }
    design::DSTextField *replacementField() const { return m_replacement; }
    /// Adds the correction or snippet typed into the add rows (what Add and Return do).
    void addRule();
    void addSnippet();
    /// The "Grant Accessibility" button while it is shown.
    QAbstractButton *grantButton() const { return m_grant; }
    /// Whether Accessibility was in force when last read.
    bool accessibilityTrusted() const { return m_liveAX; }
    /// The history entries as last read, newest first.
    const std::vector<stt::DictationEntry> &entries() const { return m_entries; }
    /// What the history switch, the retention menu and "Erase" do.
    void setKeepsHistory(bool on);
    void changeRetention(qint64 days);
    void eraseHistory();
    /// Reads the devices, the history and the Accessibility state again, as
    /// when the page comes on screen.
    void refreshOnScreen();

    /// Leaves the history group out (true) or shows it again.
    void setHidesHistory(bool hides);
    bool hidesHistory() const { return m_inputs.hidesHistory; }

    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRebuild();
    void readEntries();
    bool readAccessibility() const;
    stt::CleanupAvailability readCleanupAvailability() const;
    /// Has the clean-up model look again; the page is rebuilt when that changed what it shows.
    void askCleanupAvailability();
    void build();
    QWidget *accessibilityRow();
    void showGeneral();
    void showDictionary();
    void showSnippets();
    void showHistory();
    void showEntryRow(QWidget *line, design::DSTextField *first, const QString &firstDraft,
                      design::DSTextField *second, const QString &secondDraft, bool isRule);
    QWidget *addEntryRow(design::DSTextField *&first, const QString &firstPlaceholder, const QString &firstLabel,
                         QString &firstDraft, design::DSTextField *&second, const QString &secondPlaceholder,
                         const QString &secondLabel, QString &secondDraft, const QString &addLabel, bool canAdd,
                         void (DictationSettingsView::*add)());

    Inputs m_inputs;
    QList<SettingsChoiceLabels::InputDevice> m_devices;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    /// The groups of rows kept by key, made once with the page.
    QWidget *m_general = nullptr;
    QWidget *m_dictionary = nullptr;
    QWidget *m_snippets = nullptr;
    QWidget *m_history = nullptr;
    DictationModelSection *m_models = nullptr;
    std::vector<std::pair<QString, QWidget *>> m_rows;
    design::DSTextField *m_heard = nullptr;
    design::DSTextField *m_written = nullptr;
    design::DSTextField *m_trigger = nullptr;
    design::DSTextField *m_replacement = nullptr;
    QAbstractButton *m_grant = nullptr;
    std::vector<stt::DictationEntry> m_entries;
    bool m_liveAX = false;
    stt::CleanupAvailability m_cleanupAvailability;
    QString m_newHeard, m_newWritten, m_newTrigger, m_newReplacement;
    bool m_rebuildPending = false;
    std::vector<core::Subscription> m_subscriptions;
};

} // namespace ferrick::settings
