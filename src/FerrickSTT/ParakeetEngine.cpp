/*
 * Translates between the model's files and sherpa-onnx-offline: paths and arguments on the way in,
 * the recognised text on the way out. The functions keep no state and do not touch the disk
 * themselves; missing() leaves that to the test its caller passes.
 */
#include "FerrickSTT/ParakeetEngine.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace ferrick::stt::ParakeetEngine {

ModelFiles ModelFiles::inDirectory(const QString &directory)
{
    const QDir folder(directory);
    // These names must agree with the file list in ParakeetModelCatalog, whose isInstalled()
    // checks the names listed there while the recogniser is given these.
    return {folder.filePath(QStringLiteral("encoder.int8.onnx")), folder.filePath(QStringLiteral("decoder.int8.onnx")),
            folder.filePath(QStringLiteral("joiner.int8.onnx")), folder.filePath(QStringLiteral("tokens.txt"))};
}

QStringList ModelFiles::all() const
{
    return {encoder, decoder, joiner, tokens};
}

QStringList ModelFiles::missing(const std::function<bool(const QString &)> &fileExists) const
{
    QStringList result;
    for (const QString &file : all()) {
        if (!fileExists(file))
            result.append(file);
    }
    return result;
}

QStringList arguments(const ModelFiles &model, const QString &wavPath, int threads)
{
    return {QStringLiteral("--encoder=") + model.encoder,
            QStringLiteral("--decoder=") + model.decoder,
            QStringLiteral("--joiner=") + model.joiner,
            QStringLiteral("--tokens=") + model.tokens,
            QStringLiteral("--model-type=nemo_transducer"),
            QStringLiteral("--num-threads=") + QString::number(threads),
            wavPath};
}

std::optional<QString> transcript(const QString &stdoutText)
{
    // Overwritten by each line that qualifies, so the last one wins: {"text":"a"} followed by
    // {"text":" b "} gives "b".
    std::optional<QString> found;
    for (const QString &raw : stdoutText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        qsizetype first = 0;
        qsizetype last = raw.size();
        while (first < last && (raw.at(first) == QLatin1Char(' ') || raw.at(first) == QLatin1Char('\t')))
            ++first;
        while (last > first && (raw.at(last - 1) == QLatin1Char(' ') || raw.at(last - 1) == QLatin1Char('\t')))
            --last;
        const QString line = raw.mid(first, last - first);
        // Skips ordinary log lines without trying to parse them as JSON.
        if (!line.startsWith(QLatin1Char('{')) || !line.endsWith(QLatin1Char('}')))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        if (!document.isObject())
            continue;
        const QJsonValue text = document.object().value(QLatin1String("text"));
        // An object without a string "text" leaves the earlier find in place.
        if (text.isString())
            found = text.toString();
    }
    if (!found)
        return std::nullopt;
    // Blankness is judged after the last line has won, so a blank final text gives none even if an
    // earlier line had words.
    const QString trimmed = found->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace ferrick::stt::ParakeetEngine
