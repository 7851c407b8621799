/*
 * Maps model and download states to the words and buttons a settings page shows, without touching
 * widgets or starting anything. The catalogue's standing of a model decides between its quality
 * text and its retirement reason, and whether a missing model can be downloaded again. The caller
 * supplies the download state and whether the model is installed, and acts on the returned kind.
 */
#include "FerrickSettings/DictationModelRows.h"

#include <algorithm>
#include <cmath>

namespace ferrick::settings::DictationModelRows {

QString label(const stt::TranscriptionModel &model)
{
    return model.displayName + QStringLiteral(" \u00b7 ") + QString::number(model.megabytes) + QStringLiteral(" MB");
}

QString caption(const stt::TranscriptionModel &model)
{
    return stt::TranscriptionModelCatalog::standing(model.id).retiredReason.value_or(model.quality);
}

int percent(qint64 received, qint64 total)
{
    // Worked out in floating point and cut, not rounded, so 1999 of 2000 gives 99 and not 100. A
    // total of 0 counts as 1, which avoids a division by zero: 0 of 0 gives 0.
    const double value = double(received) / double(std::max<qint64>(total, 1)) * 100.0;
    return int(std::trunc(value));
}

std::optional<Note> statusNote(const stt::ModelResolution &resolution)
{
    if (std::holds_alternative<stt::ModelResolution::NotChosen>(resolution.value))
        return Note{QStringLiteral("No model yet \u2014 dictation needs one. Pick a model below and it downloads once."),
                    false};
    const auto *missing = std::get_if<stt::ModelResolution::Missing>(&resolution.value);
    // Neither unchosen nor missing, so there is nothing to tell the user.
    if (!missing)
        return std::nullopt;
    const QString name = missing->id.displayName();
    // Both texts are errors; they differ in whether downloading the same model again is possible.
    if (stt::TranscriptionModelCatalog::standing(missing->id).isOffered())
        return Note{name + QStringLiteral(" is no longer on this computer. Download it again, or pick another one."), true};
    return Note{name + QStringLiteral(" is no longer on this computer, and it is no longer offered. Pick one of the two "
                                      "above."),
                true};
}

Action action(const stt::TranscriptionModel &model, const stt::ModelDownloadState &state, bool installed)
{
    using Kind = Action::Kind;
    const QString &name = model.displayName;
    // The download state is tested before the installed flag, so work in progress or a failure is
    // shown even for a model that is already on the computer.
    if (const auto *downloading = std::get_if<stt::ModelDownloadState::Downloading>(&state.value))
        return {Kind::Cancel, QString::number(percent(downloading->received, downloading->total)) + QLatin1Char('%'),
                QStringLiteral("Cancel"), QStringLiteral("Cancel downloading ") + name};
    if (const auto *failed = std::get_if<stt::ModelDownloadState::Failed>(&state.value))
        return {Kind::Retry, failed->message, QStringLiteral("Retry"),
                QStringLiteral("Try downloading ") + name + QStringLiteral(" again")};
    // Checking and unpacking have a word but an empty button title, so they cannot be cancelled
    // from the row.
    if (std::holds_alternative<stt::ModelDownloadState::Verifying>(state.value))
        return {Kind::Checking, QStringLiteral("checking"), {}, {}};
    if (std::holds_alternative<stt::ModelDownloadState::Unpacking>(state.value))
        return {Kind::Unpacking, QStringLiteral("unpacking"), {}, {}};
    if (installed)
        return {Kind::Remove, {}, QStringLiteral("Remove"), QStringLiteral("Remove the ") + name + QStringLiteral(" model")};
    if (stt::TranscriptionModelCatalog::standing(model.id).isOffered())
        return {Kind::Download, {}, QStringLiteral("Download"),
                QStringLiteral("Download the ") + name + QStringLiteral(" model, ") + QString::number(model.megabytes)
                    + QStringLiteral(" megabytes")};
    // The default action has kind None and empty texts, so the row shows neither word nor button.
    return {};
}

} // namespace ferrick::settings::DictationModelRows
