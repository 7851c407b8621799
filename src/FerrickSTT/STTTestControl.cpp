/*
 * Translates in both directions for the dictation test channel: user info strings become a typed
 * command, and a state snapshot becomes compact JSON text. A third function turns a defaults entry
 * into a model to use in place of the chosen one. Nothing is remembered between calls, and a
 * command or model entry that does not fit yields no value rather than an error, so a caller has
 * to check the result before using it.
 */
#include "FerrickSTT/STTTestControl.h"

#include "FerrickCore/EnumTraits.h"
#include "Platform/DefaultsStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ferrick::stt::STTTestControl {

namespace {

// A decimal 0…5 with an optional sign; anything else (spaces, other digits,
// values past a 64-bit integer) is none.
std::optional<int> smallCount(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // toLongLong skips surrounding white space, so the comparison with the trimmed text is what
    // rejects " 3". "+3" gives 3 and "-0" gives 0, while "-1" and "6" fall outside the range.
    if (!ok || text.trimmed() != text || value < 0 || value > 5)
        return std::nullopt;
    return int(value);
}

QJsonValue optionalText(const std::optional<QString> &text)
{
    // JSON null keeps an absent text apart from an empty one.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

std::optional<Command> parse(const std::optional<platform::NotificationUserInfo> &userInfo)
{
    if (!userInfo || !userInfo->contains(QStringLiteral("cmd")))
        return std::nullopt;
    const QString cmd = userInfo->value(QStringLiteral("cmd"));
    const std::optional<QString> value = userInfo->contains(QStringLiteral("value"))
        ? std::optional<QString>(userInfo->value(QStringLiteral("value")))
        : std::nullopt;
    // Start and stop are matched ahead of the value check because they need none; a value sent
    // with them is ignored.
    if (cmd == QLatin1String("start"))
        return Start {};
    if (cmd == QLatin1String("stop"))
        return Stop {};
    if (!value)
        return std::nullopt;
    if (cmd == QLatin1String("suppressMicRelease")) {
        if (*value == QLatin1String("true"))
            return SuppressMicRelease {true};
        if (*value == QLatin1String("false"))
            return SuppressMicRelease {false};
        return std::nullopt;
    }
    // Both counters share one range check, so "swallowNextStarts" with "5" is accepted and with
    // "6" is dropped.
    if (cmd == QLatin1String("failNextEngineStarts") || cmd == QLatin1String("swallowNextStarts")) {
        const auto count = smallCount(*value);
        if (!count)
            return std::nullopt;
        if (cmd == QLatin1String("failNextEngineStarts"))
            return FailNextEngineStarts {*count};
        return SwallowNextStarts {*count};
    }
    if (cmd == QLatin1String("transcribeFile") || cmd == QLatin1String("dictateFile")) {
        // Only emptiness is checked; whether the file exists is not looked at here.
        if (value->isEmpty())
            return std::nullopt;
        if (cmd == QLatin1String("transcribeFile"))
            return TranscribeFile {*value};
        return DictateFile {*value};
    }
    return std::nullopt;
}

QString snapshotJSON(const Snapshot &snapshot)
{
    // QJsonObject keeps its keys sorted, so the order of these insertions does not affect the
    // text.
    QJsonObject object;
    object.insert(QStringLiteral("status"), core::rawValue(snapshot.status));
    object.insert(QStringLiteral("transcriptLength"), snapshot.transcriptLength);
    object.insert(QStringLiteral("micReleaseSuppressed"), snapshot.micReleaseSuppressed);
    object.insert(QStringLiteral("timestamp"), snapshot.timestamp);
    object.insert(QStringLiteral("fileStatus"), snapshot.fileStatus);
    object.insert(QStringLiteral("fileFailure"), snapshot.fileFailure);
    object.insert(QStringLiteral("promptWordCount"), snapshot.promptWordCount);
    object.insert(QStringLiteral("cleanupTimeoutsInARow"), snapshot.cleanupTimeoutsInARow);
    object.insert(QStringLiteral("deliverStatus"), snapshot.deliverStatus);
    object.insert(QStringLiteral("deliverOutcome"), snapshot.deliverOutcome);
    object.insert(QStringLiteral("deliverFailure"), snapshot.deliverFailure);
    object.insert(QStringLiteral("dictationHandlerArrivals"), snapshot.dictationHandlerArrivals);
    if (const auto &o = snapshot.micInput) {
        QJsonObject mic;
        mic.insert(QStringLiteral("phase"), MicInputObservation::phaseName(o->phase));
        // Devices are sound-server source names here, so the identifiers are texts.
        mic.insert(QStringLiteral("requestedDeviceID"), optionalText(o->requestedDeviceID));
        mic.insert(QStringLiteral("referenceDeviceID"), o->referenceDeviceID);
        mic.insert(QStringLiteral("engineDeviceID"), o->engineDeviceID);
        mic.insert(QStringLiteral("nominalHz"), o->nominalRate);
        mic.insert(QStringLiteral("hardwareInputHz"), o->hardwareInputRate);
        mic.insert(QStringLiteral("nodeHz"), o->nodeRate);
        mic.insert(QStringLiteral("running"), o->isRunning);
        mic.insert(QStringLiteral("rolledBack"), o->rolledBack);
        mic.insert(QStringLiteral("rateMatchesNominal"), o->rateMatchesNominal());
        // Three-valued: null is written when the observation gives no answer, which is different
        // from false.
        const auto onRequested = o->engineOnRequestedDevice();
        mic.insert(QStringLiteral("engineOnRequestedDevice"),
                   onRequested ? QJsonValue(*onRequested) : QJsonValue(QJsonValue::Null));
        object.insert(QStringLiteral("micInput"), mic);
    } else {
        object.insert(QStringLiteral("micInput"), QJsonValue(QJsonValue::Null));
    }
    // Left out when unknown, unlike micInput, which is always present and is null without an
    // observation.
    if (snapshot.recoveredRecordings)
        object.insert(QStringLiteral("recoveredRecordings"), *snapshot.recoveredRecordings);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (bytes.isEmpty())
        return QStringLiteral("{\"error\":\"snapshot could not be encoded\"}");
    return QString::fromUtf8(bytes);
}

std::optional<ModelResolution> testModelOverride(bool channelsAllowed, const platform::DefaultsStore &defaults)
{
    // Returns before the defaults are read, so the key has no effect in such a build.
    if (!channelsAllowed)
        return std::nullopt;
    const QVariant value = defaults.value(testModelKey);
    // The type is tested instead of converting, as toString() would turn a stored number into a
    // path.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString path = value.toString();
    if (path.isEmpty())
        return std::nullopt;
    // The suffix alone decides, and case counts: "/m/a.bin" is a Whisper file, "/m/a.BIN" is taken
    // as a Parakeet folder.
    if (path.endsWith(QLatin1String(".bin")))
        return ModelResolution {ModelResolution::Ready {ResolvedTranscriptionModel::whisper(path)}};
    return ModelResolution {ModelResolution::Ready {ResolvedTranscriptionModel::parakeet(
        ParakeetEngine::ModelFiles::inDirectory(path))}};
}

} // namespace ferrick::stt::STTTestControl
