#pragma once

#include "FerrickSTT/ModelDownloadState.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"

#include <QString>

#include <optional>

namespace ferrick::stt {

/// What the welcome window's speech-model card shows for one model.
struct WelcomeModelPresentation {
    enum class Action { Download, Cancel, Retry, None };

    QString headline;
    QString subtitle;
    Action action = Action::None;
    /// Empty when there is no button.
    QString actionLabel;
    /// Present only while downloading, in 0…1.
    std::optional<double> progressFraction;

    /// The card for `model` in `state`; whether it is chosen matters only once
    /// it is installed.
    static WelcomeModelPresentation make(const TranscriptionModel &model, const ModelDownloadState &state,
                                         bool isInstalled, bool isChosen);

    bool operator==(const WelcomeModelPresentation &) const = default;
};

} // namespace ferrick::stt
