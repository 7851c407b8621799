/*
 * Reads speech model sources for tests from a JSON file named by an environment variable. read()
 * decides whether the file may be opened at all, and parse() accepts its content as a whole or not
 * at all.
 */
#include "FerrickApp/dictation/TestModelSources.h"

#include "FerrickSTT/TranscriptionModelDownloader.h"
#include "FerrickSTT/TranscriptionModelID.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace ferrick::app::TestModelSources {

std::optional<stt::SpeechModels::SourceOverride> parse(const QByteArray &json)
{
    // Malformed JSON, or a root that is not an object, gives an empty object here and so ends at
    // the empty `models` check.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonObject models = root.value(QStringLiteral("models")).toObject();
    if (models.isEmpty())
        return std::nullopt;
    stt::SpeechModels::SourceOverride result;
    result.caBundle = root.value(QStringLiteral("caFile")).toString();
    for (auto it = models.begin(); it != models.end(); ++it) {
        // One unknown key discards the entries already accepted, so a test never runs with half of
        // its models overridden.
        if (!stt::TranscriptionModelID::fromStorageKey(it.key()))
            return std::nullopt;
        const QJsonObject entry = it.value().toObject();
        const QUrl url(entry.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
        // A missing or non-numeric size becomes -1 and is refused below; "bytes": "123" fails this
        // way, while "bytes": 123 passes.
        const double bytes = entry.value(QStringLiteral("bytes")).toDouble(-1);
        const QString sha256 = entry.value(QStringLiteral("sha256")).toString();
        // Only a loopback server of the test, over HTTPS, with a size and a digest.
        if (url.scheme() != QLatin1String("https") || url.host() != QLatin1String("127.0.0.1") || bytes <= 0
            || sha256.size() != 64)
            return std::nullopt;
        result.sources.emplace(it.key(), stt::ModelSource{url.toString(), qint64(bytes), sha256});
    }
    return result;
}

std::optional<stt::SpeechModels::SourceOverride> read(bool testChannelsAllowed)
{
    // Checked first, so without permission neither the variable nor the file is read.
    if (!testChannelsAllowed)
        return std::nullopt;
    const QString path = qEnvironmentVariable(environmentVariable);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

} // namespace ferrick::app::TestModelSources
