#pragma once

#include "FerrickSTT/DictationInputChoice.h"
#include "FerrickSTT/DictationStopOutcome.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"

#include <QString>

#include <functional>
#include <memory>

namespace ferrick::platform {
class AudioSourceDirectory;
class MainQueue;
class MemoryPressureMonitor;
class SerialQueue;
class SleepWakeMonitor;
} // namespace ferrick::platform

namespace ferrick::stt {

class WhisperSTTReader;

/// The application's one dictation reader on the live facilities: the chosen
/// microphone on the sound server, the spool in the data folder, the engine
/// programs of the application folder, memory pressure from the kernel and
/// wake from sleep from logind. Holds what the reader borrows; keep it for the
/// life of the process. Main thread.
class LiveDictationReader final
{
public:
    struct Inputs {
        /// ".../Ondrel.app".
        QString appRoot;
        QString dataDirectory;
        platform::MainQueue *mainQueue = nullptr;
        /// Asked at every use (the shell reads the dictation settings).
        std::function<ModelResolution()> modelProvider;
        std::function<STTLanguage()> languageProvider;
        std::function<DictationInputChoice()> inputChoice;
    };

    explicit LiveDictationReader(Inputs inputs);
    ~LiveDictationReader();
    LiveDictationReader(const LiveDictationReader &) = delete;
    LiveDictationReader &operator=(const LiveDictationReader &) = delete;

    const std::shared_ptr<WhisperSTTReader> &reader() const { return m_reader; }

private:
    std::unique_ptr<platform::AudioSourceDirectory> m_sources;
    /// The microphone's starts, stops and silence checks ("app.ferrick.mic"):
    /// each opens sound-server connections that may wait seconds. Held only
    /// here; what posts to it holds it weakly.
    std::shared_ptr<platform::SerialQueue> m_capture;
    std::unique_ptr<platform::MemoryPressureMonitor> m_pressure;
    std::unique_ptr<platform::SleepWakeMonitor> m_wake;
    std::shared_ptr<WhisperSTTReader> m_reader;
};

} // namespace ferrick::stt
