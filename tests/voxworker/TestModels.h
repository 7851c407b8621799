#pragma once

// The generated test models and the built worker, for tests that run the real
// speech worker. Needs the definitions of tests/voxworker/TestModels.cmake.

#include "Platform/ChildProcess.h"
#include "TargetPaths.h"
#include "BuildTree.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace ferrick::voxtest {

/// The worker as the build puts it into the application folder (the speech
/// module's resource bundle).
inline QString voxworkerPath()
{
    return (ferrick::buildtree::appDir() + QStringLiteral("/Contents/MacOS/Ferrick_FerrickSTT.bundle/sherpa-bin/voxworker"));
}

/// Our one-shot recogniser as the build puts it into the application folder.
inline QString sherpaOnnxOfflinePath()
{
    return (ferrick::buildtree::appDir() + QStringLiteral("/Contents/MacOS/Ferrick_FerrickSTT.bundle/sherpa-bin/sherpa-onnx-offline"));
}

/// The folder of one generated model: "good" (decodes any non-empty audio to
/// "hello world"), "no-pred-hidden", "short-tokens" or "missing-file".
inline QString testModelDir(const QString &variant)
{
    return QDir(QStringLiteral(ONDREL_VOX_MODELS_DIR)).filePath(variant);
}

/// Generates the models unless they are there already. Returns an error text,
/// empty on success. Safe when several test processes do it at once.
inline QString ensureTestModels()
{
    if (QFile::exists(testModelDir(QStringLiteral("missing-file")) + QStringLiteral("/tokens.txt")))
        return {};
    platform::ChildProcess::Options options;
    options.executable = QStringLiteral(ONDREL_SYSTEM_PYTHON3);
    options.arguments = {QStringLiteral(ONDREL_VOX_MODEL_GENERATOR), QStringLiteral(ONDREL_VOX_MODELS_DIR)};
    QString error;
    auto generator = platform::ChildProcess::start(options, {}, &error);
    if (!generator)
        return QStringLiteral("could not run the model generator: ") + error;
    if (!generator->waitForExit(120)) {
        generator->terminate();
        return QStringLiteral("the model generator did not finish");
    }
    if (generator->exitStatus()->code != 0 || generator->exitStatus()->kind != platform::ChildExitStatus::Kind::Exited)
        return QStringLiteral("the model generator failed: %1: %2")
            .arg(generator->exitStatus()->description(), QString::fromUtf8(generator->errorTail()));
    return {};
}

} // namespace ferrick::voxtest
