#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

} // namespace ParakeetEngine

} // namespace ferrick::stt
