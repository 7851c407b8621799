#pragma once

#include "Platform/ChildProcessLauncher.h"

namespace ferrick::stt {

/// Starts the engine programs (whisper-cli, whisper-server, sherpa-onnx-offline,
/// tar) from its own long-lived thread with the parent-death signal, so they
/// end with Ondrel; the application's teardown closes it (close(): no engine
/// program starts from then on) and so stops whatever of them still runs,
/// reaching only the engine programs.
class EngineProcessLauncher final : public platform::ChildProcessLauncher
{
public:
    /// The process-wide engine launcher; its thread ends only when the process does.
    static EngineProcessLauncher &shared();
};

} // namespace ferrick::stt
