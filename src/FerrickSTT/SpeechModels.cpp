#include "FerrickSTT/SpeechModels.h"

#include "FerrickSTT/CurlModelTransfer.h"
#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"
#include "Platform/Logger.h"

namespace ferrick::stt {

SpeechModels::SpeechModels(const QString &dataDirectory, platform::MainQueue &mainQueue,
                           EngineProcessLauncher &launcher)
    : m_dataDirectory(dataDirectory)
    , m_launcher(launcher)
{
    TranscriptionModelDownloader::Options options;
    options.dataDirectory = dataDirectory;
    m_downloader = std::make_unique<TranscriptionModelDownloader>(
        options, mainQueue, std::make_shared<CurlModelTransferFactory>(), launcher);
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
