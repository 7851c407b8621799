#pragma once

#include "FerrickSTT/DictationStopOutcome.h"
#include "FerrickSTT/ParakeetEngine.h"

#include <QString>

namespace ferrick::stt {

class EngineProcessLauncher;

/// Recognises a whole recording with sherpa-onnx-offline: a recording longer
/// than 15.5 s is cut into pieces of about 15 s (moved back into pauses), each
/// piece runs on its own with `deadlineSeconds`, and the texts are joined. Any
/// piece that cannot be written or recognised makes the whole run an engine
/// failure. Blocks the calling thread; never call it on the main thread.
DictationStopOutcome runParakeet(const QString &binary, const ParakeetEngine::ModelFiles &files,
                                 const QString &wavPath, double deadlineSeconds, const QString &temporaryDirectory,
                                 EngineProcessLauncher &launcher);
DictationStopOutcome runParakeet(const QString &binary, const ParakeetEngine::ModelFiles &files,
                                 const QString &wavPath, double deadlineSeconds, const QString &temporaryDirectory);

} // namespace ferrick::stt
