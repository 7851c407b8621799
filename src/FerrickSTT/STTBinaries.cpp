/*
 * Finds the engine programs inside the resource bundle, checking each file once during the lookup,
 * so a program added or removed later shows only in a new lookup.
 */
#include "FerrickSTT/STTBinaries.h"

#include "FerrickCore/PackagedResources.h"

#include <QDir>
#include <QFileInfo>

namespace ferrick::stt {

namespace {

std::optional<QString> program(const QString &bundle, const QString &folder, const QString &name)
{
    const QFileInfo info(QDir(bundle).filePath(folder + QLatin1Char('/') + name));
    // A folder can count as executable too, so isFile() is needed as well.
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    return info.absoluteFilePath();
}

} // namespace

STTBinaries STTBinaries::bundled(const QString &appRoot)
{
    const QString bundle = core::PackagedResources::bundle(QStringLiteral("Ferrick_FerrickSTT"), appRoot,
                                                           [] { return QString(); });
    if (bundle.isEmpty())
        return {};
    // The order must match the fields of the struct; they share one type, so swapped entries would
    // still compile.
    return {program(bundle, QStringLiteral("whisper-bin"), QStringLiteral("whisper-cli")),
            program(bundle, QStringLiteral("sherpa-bin"), QStringLiteral("sherpa-onnx-offline")),
            program(bundle, QStringLiteral("sherpa-bin"), QStringLiteral("voxworker")),
            program(bundle, QStringLiteral("whisper-bin"), QStringLiteral("whisper-server"))};
}

std::optional<QString> STTBinaries::url(STTEngine engine) const
{
    return engine == STTEngine::Whisper ? whisper : parakeet;
}

} // namespace ferrick::stt
