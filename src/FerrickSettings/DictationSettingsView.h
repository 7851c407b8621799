#pragma once

#include "FerrickSettings/DictationModelSection.h"
#include "FerrickSettings/SettingsChoiceLabels.h"

#include "FerrickCore/Signal.h"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace ferrick::stt {
class DictationSettings;
}
namespace ferrick::design {
class DSSettingsChoice;
class DSTextField;
} // namespace ferrick::design

namespace ferrick::settings {

/// The dictation page: the general rows (trigger, sounds, media, filler words,
/// delivery, microphone, language), the "Transcription model" section, the
/// dictionary of corrections and the snippets. Every control reads and
/// writes `DictationSettings` at once; the page keeps only the text being
/// typed into its add rows. Shown as the Dictation section of the settings
/// page without its own header (the page shell draws it). Main thread only.
class DictationSettingsView final : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        /// True: a "Dictation" header heads the page.
        bool showsSectionLabel = false;
        /// The dictation preferences; null: only the model section.
        stt::DictationSettings *settings = nullptr;
        /// Called after a trigger mode was picked (the new mode is stored first).
        std::function<void()> onTriggerModeChanged;
        /// The input devices, read when the page is made; empty: none listed.
        std::function<QList<SettingsChoiceLabels::InputDevice>()> devices;
        DictationModelSection::Inputs models;
        /// True: the history group is left out (a host that lists the history itself).
        bool hidesHistory = false;
    };

    static inline const QString triggerTitle = QStringLiteral("Dictation trigger");
    static inline const QString microphoneTitle = QStringLiteral("Microphone for dictation");
    static inline const QString languageTitle = QStringLiteral("Dictation language");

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

    /// Leaves the history group out (true) or shows it again; the page is rebuilt when this changes.
    void setHidesHistory(bool hides);
    bool hidesHistory() const { return m_inputs.hidesHistory; }

    void rebuild();

private:
    void scheduleRebuild();
    void addRow(QWidget *group, const QString &label, QWidget *row);
    QWidget *generalGroup();
    QWidget *dictionarySection();
    QWidget *snippetsSection();
    QWidget *addEntryRow(design::DSTextField *&first, const QString &firstPlaceholder, const QString &firstLabel,
                         QString &firstDraft, design::DSTextField *&second, const QString &secondPlaceholder,
                         const QString &secondLabel, QString &secondDraft, const QString &addLabel, bool canAdd,
                         void (DictationSettingsView::*add)());

    Inputs m_inputs;
    QList<SettingsChoiceLabels::InputDevice> m_devices;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    DictationModelSection *m_models = nullptr;
    std::vector<std::pair<QString, QWidget *>> m_rows;
    design::DSTextField *m_heard = nullptr;
    design::DSTextField *m_written = nullptr;
    design::DSTextField *m_trigger = nullptr;
    design::DSTextField *m_replacement = nullptr;
    QString m_newHeard, m_newWritten, m_newTrigger, m_newReplacement;
    bool m_rebuildPending = false;
    std::vector<core::Subscription> m_subscriptions;
};

} // namespace ferrick::settings
