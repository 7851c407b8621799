/*
 * Maps a model, its download state and two flags to the texts, button and progress of one card.
 * The cases are tested in order and the first match wins, so an installed model ignores the
 * download state.
 */
#include "FerrickSTT/WelcomeModelPresentation.h"

#include <cmath>

namespace ferrick::stt {

WelcomeModelPresentation WelcomeModelPresentation::make(const TranscriptionModel &model,
                                                        const ModelDownloadState &state, bool isInstalled,
                                                        bool isChosen)
{
    if (isInstalled) {
        return {model.displayName + (isChosen ? QStringLiteral(" is ready. Dictation is on.") : QStringLiteral(" is ready")),
                model.quality, Action::None, QString(), std::nullopt};
    }
    const QString headline = model.displayName + QString::fromUtf8(" \u00b7 ") + QString::number(model.megabytes)
        + QStringLiteral(" MB");
    if (std::holds_alternative<ModelDownloadState::Downloading>(state.value)) {
        const double fraction = state.fraction();
        // Cut rather than rounded, so 0.999 shows 99% and not 100% before the download is
        // complete. The progress value itself is passed on uncut.
        const int percent = static_cast<int>(std::trunc(fraction * 100));
        return {headline, QString::number(percent) + QStringLiteral("% downloaded"), Action::Cancel,
                QStringLiteral("Cancel"), fraction};
    }
    if (std::holds_alternative<ModelDownloadState::Verifying>(state.value))
        return {headline, QStringLiteral("checking"), Action::None, QString(), std::nullopt};
    if (std::holds_alternative<ModelDownloadState::Unpacking>(state.value))
        return {headline, QStringLiteral("unpacking"), Action::None, QString(), std::nullopt};
    if (const auto *failed = std::get_if<ModelDownloadState::Failed>(&state.value))
        return {headline, failed->message, Action::Retry, QStringLiteral("Retry"), std::nullopt};
    // Reached by whichever state was not matched above, so a state added later would show the
    // Download button until it gets its own branch.
    return {headline, model.quality, Action::Download, QStringLiteral("Download"), std::nullopt};
}

} // namespace ferrick::stt
