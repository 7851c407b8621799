/*
 * Holds the one process-wide launcher, built when shared() is first called.
 */
#include "FerrickSTT/EngineProcessLauncher.h"

namespace ferrick::stt {

EngineProcessLauncher &EngineProcessLauncher::shared()
{
    static EngineProcessLauncher launcher;
    return launcher;
}

} // namespace ferrick::stt
