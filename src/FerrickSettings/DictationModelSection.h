#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSTT/TranscriptionModelID.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace ferrick::stt {
class TranscriptionModelDownloader;
struct TranscriptionModel;
} // namespace ferrick::stt

namespace ferrick::settings {

/// The "Transcription model" section of the dictation page: the note on the
/// chosen model, one row per offered model (choose, download with its
/// progress and Cancel, Retry, Remove) and the retired models still on this
/// computer or still chosen. The models, files and downloads belong to the
/// downloader and the catalogue; the choice to its owner. Follows the
/// downloader's states as they change. Main thread only.
class DictationModelSection final : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        stt::TranscriptionModelDownloader *downloader = nullptr;
        /// The data directory whose "models" folder the catalogue reads.
        QString dataDirectory;
        /// Whether a model is in place; empty: the catalogue's test for the data directory.
        std::function<bool(const stt::TranscriptionModelID &)> isInstalled;
        /// The chosen model; empty: none can be chosen (the choice buttons are absent).
        std::function<std::optional<stt::TranscriptionModelID>()> chosenModel;
        std::function<void(std::optional<stt::TranscriptionModelID>)> chooseModel;
        /// Tells the section when the choice changed elsewhere; may be empty.
        std::function<core::Subscription(std::function<void()>)> observeChoice;
    };

    explicit DictationModelSection(Inputs inputs, QWidget *parent = nullptr);
    ~DictationModelSection() override;

    /// The labels of the model rows shown, offered first, then retired.
    QStringList rowLabels() const;
    /// The row labelled `label` ("Parakeet v3 · 639 MB"), or null.
    QWidget *row(const QString &label) const;
    /// The status note's text, empty when none is shown.
    QString noteText() const { return m_noteText; }

    void rebuild();

private:
    void scheduleRebuild();
    QWidget *modelRow(const stt::TranscriptionModel &model);
    bool isInstalled(const stt::TranscriptionModelID &id) const;

    Inputs m_inputs;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    QString m_noteText;
    std::vector<std::pair<QString, QWidget *>> m_rows;
    bool m_rebuildPending = false;
    std::vector<core::Subscription> m_subscriptions;
};

} // namespace ferrick::settings
