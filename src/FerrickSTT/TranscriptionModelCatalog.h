#pragma once

#include "FerrickSTT/ParakeetEngine.h"
#include "FerrickSTT/TranscriptionModelID.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace ferrick::stt {

/// One catalogue row as the settings page and the welcome flow show it.
struct TranscriptionModel {
    TranscriptionModelID id;
    QString displayName;
    /// Size on disk in mebibytes.
    int megabytes = 0;
    QString quality;

    STTEngine engine() const { return id.engine(); }
    bool operator==(const TranscriptionModel &) const = default;
};

/// Whether a model is still offered for new choices.
struct ModelStanding {
    /// Empty for an offered model; the reason shown to people for a retired one.
    std::optional<QString> retiredReason;

    bool isOffered() const { return !retiredReason.has_value(); }
    bool operator==(const ModelStanding &) const = default;
};

/// What an engine is handed: a Whisper file or the four Parakeet files.
class ResolvedTranscriptionModel
{
public:
    static ResolvedTranscriptionModel whisper(QString file) { return ResolvedTranscriptionModel(std::move(file)); }
    static ResolvedTranscriptionModel parakeet(ParakeetEngine::ModelFiles files)
    {
        return ResolvedTranscriptionModel(std::move(files));
    }

    STTEngine engine() const;
    /// The Whisper file name, or "parakeet " + the folder holding the encoder.
    QString describedForLog() const;
    /// The model's files for which `fileExists` is false, in order.
    QStringList missingFiles(const std::function<bool(const QString &)> &fileExists) const;
    /// For a Whisper file named "ggml-<raw>.bin" with a known raw value, that model.
    std::optional<WhisperModelID> whisperModelID() const;

    std::optional<QString> whisperFile() const;
    std::optional<ParakeetEngine::ModelFiles> parakeetFiles() const;

    bool operator==(const ResolvedTranscriptionModel &) const = default;

private:
    explicit ResolvedTranscriptionModel(std::variant<QString, ParakeetEngine::ModelFiles> value)
        : m_value(std::move(value))
    {
    }
    std::variant<QString, ParakeetEngine::ModelFiles> m_value;
};

/// Which model dictation uses now.
struct ModelResolution {
    struct Ready {
        ResolvedTranscriptionModel model;
        bool operator==(const Ready &) const = default;
    };
    struct Missing {
        TranscriptionModelID id;
        bool operator==(const Missing &) const = default;
    };
    struct NotChosen {
        bool operator==(const NotChosen &) const = default;
    };
    std::variant<Ready, Missing, NotChosen> value;

    /// The resolved model of Ready, else none.
    std::optional<ResolvedTranscriptionModel> model() const;
    bool operator==(const ModelResolution &) const = default;
};

/// Every model of both engines, and which of them are offered, installed and
/// chosen. Looks at the disk afresh on every call; keeps nothing.
namespace TranscriptionModelCatalog {

/// Tiny, Base, Small, Medium, Large v3 Turbo, then Parakeet v3.
std::vector<TranscriptionModel> all();
ModelStanding standing(const TranscriptionModelID &id);
/// Offered rows: Parakeet v3, then Large v3 Turbo.
std::vector<TranscriptionModel> offered();
/// Retired rows in catalogue order.
std::vector<TranscriptionModel> retired();
/// Sizes only; digests are checked when a download is installed.
bool isInstalled(const QString &dataDirectory, const TranscriptionModelID &id);
ModelResolution resolve(const QString &dataDirectory, const std::optional<TranscriptionModelID> &chosen);
/// As resolve(), with `isInstalled` in place of the catalogue's own test.
ModelResolution resolve(const QString &dataDirectory, const std::optional<TranscriptionModelID> &chosen,
                        const std::function<bool(const TranscriptionModelID &)> &isInstalled);

} // namespace TranscriptionModelCatalog

} // namespace ferrick::stt
