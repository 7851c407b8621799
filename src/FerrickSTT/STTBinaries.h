#pragma once

#include "FerrickSTT/STTEngine.h"

#include <QString>

#include <optional>

namespace ferrick::stt {

/// Where the four engine programs are; an absent one is not available.
struct STTBinaries {
    /// whisper-cli, the one-shot Whisper recogniser.
    std::optional<QString> whisper;
    /// sherpa-onnx-offline, the one-shot Parakeet recogniser.
    std::optional<QString> parakeet;
    /// voxworker, the resident Parakeet worker.
    std::optional<QString> residentParakeet;
    /// whisper-server, the resident Whisper server.
    std::optional<QString> residentWhisper;

    /// The programs in the speech module's resource bundle of the application
    /// folder `appRoot` (".../Ondrel.app"): "whisper-bin/whisper-cli",
    /// "whisper-bin/whisper-server", "sherpa-bin/sherpa-onnx-offline" and
    /// "sherpa-bin/voxworker"; each absent when it is not an executable file.
    static STTBinaries bundled(const QString &appRoot);

    /// The one-shot program of `engine`.
    std::optional<QString> url(STTEngine engine) const;

    bool operator==(const STTBinaries &) const = default;
};

} // namespace ferrick::stt
