#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ferrick::stt {

/// The Parakeet transducer model as the speech engines take it.
namespace ParakeetEngine {

/// The four files of one installed Parakeet model. Nothing is checked on disk.
struct ModelFiles {
    QString encoder;
    QString decoder;
    QString joiner;
    QString tokens;

    /// The model folder plus "encoder.int8.onnx", "decoder.int8.onnx",
    /// "joiner.int8.onnx" and "tokens.txt".
    static ModelFiles inDirectory(const QString &directory);

    /// The four paths in field order.
    QStringList all() const;
    /// The paths, in field order, for which `fileExists` is false.
    QStringList missing(const std::function<bool(const QString &)> &fileExists) const;

    bool operator==(const ModelFiles &) const = default;
};

/// The seven arguments of sherpa-onnx-offline: the four model files, the
/// model type, the thread count and the WAV file's path last.
QStringList arguments(const ModelFiles &model, const QString &wavPath, int threads);

/// The "text" of the last JSON object line of the program's standard output,
/// trimmed; none when no line qualifies or the text is blank.
std::optional<QString> transcript(const QString &stdoutText);

} // namespace ParakeetEngine

} // namespace ferrick::stt
