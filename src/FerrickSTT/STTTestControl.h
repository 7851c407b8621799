#pragma once

#include "FerrickSTT/MicInputObservation.h"
#include "FerrickSTT/STTStatus.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "Platform/DistributedNotificationCenter.h"

#include <QString>

#include <optional>
#include <variant>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::stt {

/// Names, command parsing and snapshot text of the dictation test-control
/// channel. Pure.
namespace STTTestControl {

/// The channel's feature name: commands arrive as "app.ferrick.test.stt.command"
/// and the snapshot is "ferrick-test-stt.json" in the temporary folder.
inline const QString feature = QStringLiteral("stt");
inline const QString defaultsKey = QStringLiteral("FKTestSTTControl");
inline const QString commandNotification = QStringLiteral("app.ferrick.test.stt.command");
/// A string key naming a Whisper model file (or a folder holding the four
/// Parakeet files) that dictation uses instead of the chosen model; honoured
/// only in builds that allow test channels.
inline const QString testModelKey = QStringLiteral("FKTestSTTModelPath");

struct SuppressMicRelease {
    bool flag = false;
    bool operator==(const SuppressMicRelease &) const = default;
};
struct FailNextEngineStarts {
    int count = 0;
    bool operator==(const FailNextEngineStarts &) const = default;
};
struct SwallowNextStarts {
    int count = 0;
    bool operator==(const SwallowNextStarts &) const = default;
};
struct TranscribeFile {
    QString path;
    bool operator==(const TranscribeFile &) const = default;
};
struct DictateFile {
    QString path;
    bool operator==(const DictateFile &) const = default;
};
struct Start {
    bool operator==(const Start &) const = default;
};
struct Stop {
    bool operator==(const Stop &) const = default;
};
using Command = std::variant<SuppressMicRelease, FailNextEngineStarts, SwallowNextStarts, TranscribeFile, DictateFile,
                             Start, Stop>;

/// The command of a notification's user info (strings compare exactly):
/// "start", "stop", "suppressMicRelease" with "true"/"false",
/// "failNextEngineStarts" / "swallowNextStarts" with a decimal 0…5 (optional
/// sign), "transcribeFile" / "dictateFile" with a non-empty path. Anything else
/// is none.
std::optional<Command> parse(const std::optional<platform::NotificationUserInfo> &userInfo);

struct Snapshot {
    STTStatus status = STTStatus::Idle;
    int transcriptLength = 0;
    bool micReleaseSuppressed = false;
    double timestamp = 0;
    QString fileStatus;
    QString fileFailure;
    int promptWordCount = 0;
    /// The shared clean-up breaker's count of time-outs in a row.
    int cleanupTimeoutsInARow = 0;
    QString deliverStatus;
    QString deliverOutcome;
    QString deliverFailure;
    int dictationHandlerArrivals = 0;
    std::optional<MicInputObservation> micInput;
    /// How many kept recordings of failed dictations are offered; left out
    /// of the text when none are looked after.
    std::optional<int> recoveredRecordings;
};

/// The snapshot as one JSON object, keys sorted, no white space.
QString snapshotJSON(const Snapshot &snapshot);

/// The test model named by testModelKey when `channelsAllowed`; none otherwise
/// or when the key is absent or empty. A path ending in ".bin" is a Whisper
/// file; any other path is a Parakeet model folder.
std::optional<ModelResolution> testModelOverride(bool channelsAllowed, const platform::DefaultsStore &defaults);

} // namespace STTTestControl

} // namespace ferrick::stt
