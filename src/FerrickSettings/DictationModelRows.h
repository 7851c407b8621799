#pragma once

#include "FerrickSTT/ModelDownloadState.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"

#include <QString>

#include <optional>

namespace ferrick::settings {

/// The texts and actions of the "Transcription model" section, worked out
/// from the catalogue, the downloader's state and the chosen model. Pure.
namespace DictationModelRows {

/// "Parakeet v3 · 639 MB".
QString label(const stt::TranscriptionModel &model);
/// The retirement reason of a retired model, else its quality text.
QString caption(const stt::TranscriptionModel &model);
/// Whole percent of a running download: received ÷ max(total, 1) × 100, cut toward zero.
int percent(qint64 received, qint64 total);

/// The note above the models: none when the chosen model is ready.
struct Note {
    QString text;
    bool isError = false;
    bool operator==(const Note &) const = default;
};
std::optional<Note> statusNote(const stt::ModelResolution &resolution);

/// What a model row offers on its trailing side.
struct Action {
    enum class Kind { None, Progress, Cancel, Retry, Checking, Unpacking, Remove, Download };
    Kind kind = Kind::None;
    /// Shown text: the percentage ("42%"), the failure message, "checking", "unpacking".
    QString text;
    /// The button's title and spoken label (empty: no button).
    QString button;
    QString spoken;
    bool operator==(const Action &) const = default;
};
/// Downloading: the percentage with Cancel; failed: the message with Retry;
/// verifying/unpacking: their word; idle: Remove when installed, Download when
/// offered, nothing for a retired model that is not on this computer.
Action action(const stt::TranscriptionModel &model, const stt::ModelDownloadState &state, bool installed);

} // namespace DictationModelRows

} // namespace ferrick::settings
