#pragma once

// The generated Whisper model and the built Whisper programs, for tests that
// run the real whisper-cli and whisper-server. Needs the definitions that
// tests/FerrickSTT/CMakeLists.txt sets.

#include "Platform/ChildProcess.h"
#include "TargetPaths.h"
#include "BuildTree.h"

#include <QFile>
#include <QString>

namespace ferrick::whispertest {

inline QString whisperCliPath()
{
    return (ferrick::buildtree::appDir() + QStringLiteral("/Contents/MacOS/Ferrick_FerrickSTT.bundle/whisper-bin/whisper-cli"));
}

inline QString whisperServerPath()
{
    return (ferrick::buildtree::appDir() + QStringLiteral("/Contents/MacOS/Ferrick_FerrickSTT.bundle/whisper-bin/whisper-server"));
}

/// The tiny model: any audio decodes to "hello world", English detected.
inline QString modelPath()
{
    return QStringLiteral(ONDREL_WHISPER_MODEL_DIR "/ggml-hello-world.bin");
}

/// Generates the model unless it is there. Returns an error text, empty on
/// success. The generator writes a temporary file and renames it, so test
/// processes doing it at once never see half a model.
inline QString ensureModel()
{
    if (QFile::exists(modelPath()))
        return {};
    platform::ChildProcess::Options options;
    options.executable = QStringLiteral(ONDREL_SYSTEM_PYTHON3);
    options.arguments = {QStringLiteral(ONDREL_WHISPER_MODEL_GENERATOR), modelPath()};
    QString error;
    auto generator = platform::ChildProcess::start(options, {}, &error);
    if (!generator)
        return QStringLiteral("could not run the Whisper model generator: ") + error;
    if (!generator->waitForExit(120)) {
        generator->terminate();
        return QStringLiteral("the Whisper model generator did not finish");
    }
    if (generator->exitStatus()->kind != platform::ChildExitStatus::Kind::Exited || generator->exitStatus()->code != 0)
        return QStringLiteral("the Whisper model generator failed: ") + QString::fromUtf8(generator->errorTail());
    return {};
}

} // namespace ferrick::whispertest
