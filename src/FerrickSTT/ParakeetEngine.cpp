#include "FerrickSTT/ParakeetEngine.h"

#include <QDir>

namespace ferrick::stt::ParakeetEngine {

ModelFiles ModelFiles::inDirectory(const QString &directory)
{
    const QDir folder(directory);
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

} // namespace ferrick::stt::ParakeetEngine
