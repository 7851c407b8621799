#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "FerrickSTT/TranscriptionModelID.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::design {
class DSKeyedRows;
}

namespace ferrick::stt {
class TranscriptionModelDownloader;
} // namespace ferrick::stt

namespace ferrick::settings {

class SettingsLabel;

/// The "Transcription model" section of the dictation page: the note on the
/// chosen model, one row per offered model (choose, download with its
/// progress and Cancel, Retry, Remove) and the retired models still on this
/// computer or still chosen. The models, files and downloads belong to the
/// downloader and the catalogue; the choice to its owner. Follows the
/// downloader's states as they change, a turn of the event loop later and in
/// place: the rows are keyed by their model and the count of removals
/// (`installedTick`), so a running download's percentage ten times a second,
/// a failure's note or a new choice changes the same widgets (a press on
/// Cancel is never lost, the focus stays); a removal makes every model row
/// anew, reading the installed state again. Main thread only.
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
    QString noteText() const;

    /// Brings the section up to date now (tests; it does so by itself a turn
    /// after each change).
    void refresh();

private:
    struct ModelRow;

    void scheduleRefresh();
    /// The key of a model's row: a new key makes the row anew.
    QString keyOf(const stt::TranscriptionModel &model) const;
    QWidget *makeRow(const QString &key);
    void updateRow(ModelRow &row);
    void updateNote();
    void act(const QString &key);
    void choose(const stt::TranscriptionModelID &id);
    bool isInstalled(const stt::TranscriptionModelID &id) const;
    std::optional<stt::TranscriptionModelID> chosen() const;
    ModelRow *parts(const QString &key) const;

    Inputs m_inputs;
    SettingsLabel *m_note = nullptr;
    QWidget *m_retiredBlock = nullptr;
    std::unique_ptr<design::DSKeyedRows> m_offered;
    std::unique_ptr<design::DSKeyedRows> m_retired;
    /// Each shown row's widgets by its key.
    std::map<QString, std::unique_ptr<ModelRow>> m_parts;
    /// The models of the keys being made.
    std::map<QString, stt::TranscriptionModel> m_models;
    /// Raised by one after a model was removed: every model row is made anew
    /// and reads the installed state again.
    int m_installedTick = 0;
    bool m_refreshPending = false;
    std::vector<core::Subscription> m_subscriptions;
};

} // namespace ferrick::settings
