#include "FerrickSTT/SpeechModels.h"

#include "FerrickSTT/CurlModelTransfer.h"
#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"
#include "FerrickSTT/TranscriptionModelID.h"
#include "Platform/Logger.h"

namespace ferrick::stt {

SpeechModels::SpeechModels(const QString &dataDirectory, platform::MainQueue &mainQueue,
                           EngineProcessLauncher &launcher, const SourceOverride *sourceOverride)
    : m_dataDirectory(dataDirectory)
    , m_launcher(launcher)
{
    TranscriptionModelDownloader::Options options;
    options.dataDirectory = dataDirectory;
    QString caBundle;
    if (sourceOverride) {
        options.source = [sources = sourceOverride->sources](const TranscriptionModelID &id) {
            const auto it = sources.find(id.storageKey());
            return it != sources.end() ? it->second : TranscriptionModelDownloader::catalogueSource(id);
        };
        caBundle = sourceOverride->caBundle;
    }
    m_downloader = std::make_unique<TranscriptionModelDownloader>(
        options, mainQueue, std::make_shared<CurlModelTransferFactory>(caBundle), launcher);
}

SpeechModels::~SpeechModels() = default;

void SpeechModels::stopEnginePrograms()
{
    const int stopped = m_launcher.terminateAll();
    if (stopped > 0)
        platform::Logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("resident"))
            .info(QStringLiteral("stopped %1 engine programs at quit").arg(stopped));
}

} // namespace ferrick::stt
