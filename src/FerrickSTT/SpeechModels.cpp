/*
 * Wires the model downloader to its transfers and the engine launcher, and answers which speech
 * models can be used. Test sources, when given, go both into the downloader's options and into
 * m_testSources, so downloading and the installed check agree on a served model. Choosing a model
 * for dictation goes through the same installed check.
 */
#include "FerrickSTT/SpeechModels.h"

#include "FerrickSTT/CurlModelTransfer.h"
#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/TranscriptionModelDownloader.h"
#include "FerrickSTT/TranscriptionModelID.h"
#include "FerrickSTT/WhisperModelCatalog.h"
#include "Platform/Logger.h"

namespace ferrick::stt {

// The launcher is kept by reference and also handed to the downloader, so it must outlive this
// object.
SpeechModels::SpeechModels(const QString &dataDirectory, platform::MainQueue &mainQueue,
                           EngineProcessLauncher &launcher, const SourceOverride *sourceOverride,
                           std::shared_ptr<platform::NetworkConnectivity> network)
    : m_dataDirectory(dataDirectory)
    , m_launcher(launcher)
{
    TranscriptionModelDownloader::Options options;
    options.dataDirectory = dataDirectory;
    QString caBundle;
    if (sourceOverride) {
        m_testSources = sourceOverride->sources;
        // The closure holds its own copy of the map, so `sourceOverride` need not outlive the
        // constructor. A model without an entry still comes from the catalogue.
        options.source = [sources = sourceOverride->sources](const TranscriptionModelID &id) {
            const auto it = sources.find(id.storageKey());
            return it != sources.end() ? it->second : TranscriptionModelDownloader::catalogueSource(id);
        };
        caBundle = sourceOverride->caBundle;
    }
    m_downloader = std::make_unique<TranscriptionModelDownloader>(
        options, mainQueue,
        std::make_shared<CurlModelTransferFactory>(CurlModelTransferFactory::Options{caBundle, std::move(network), {}}),
        launcher);
}

SpeechModels::~SpeechModels() = default;

bool SpeechModels::isInstalled(const TranscriptionModelID &id) const
{
    if (TranscriptionModelCatalog::isInstalled(m_dataDirectory, id))
        return true;
    const auto source = m_testSources.find(id.storageKey());
    const auto whisper = id.whisper();
    // Without a test source, or for a model that is not a Whisper one, the catalogue's "no"
    // stands.
    if (source == m_testSources.end() || !whisper)
        return false;
    const auto file = WhisperModelCatalog::fileURL(m_dataDirectory, *whisper);
    const auto size = file ? WhisperModelCatalog::sizeOnDisk(*file) : std::nullopt;
    // The size must match exactly: with a source listing 1000 bytes, a file of 999 is not
    // installed, and neither is a missing one.
    return size && *size == source->second.bytes;
}

ModelResolution SpeechModels::resolve(const std::optional<TranscriptionModelID> &chosen) const
{
    // Passing isInstalled() in lets a served model be picked even when its size differs from the
    // catalogue's.
    return TranscriptionModelCatalog::resolve(m_dataDirectory, chosen,
                                              [this](const TranscriptionModelID &id) { return isInstalled(id); });
}

bool SpeechModels::isServedForTest(const TranscriptionModelID &id) const
{
    return m_testSources.count(id.storageKey()) != 0;
}

void SpeechModels::stopEnginePrograms()
{
    // A recognition under way would otherwise start a fresh whisper-cli (or
    // its queued successor a fresh server) once its own was stopped, and the
    // quit would wait for that.
    const int stopped = m_launcher.close(QStringLiteral("Ondrel is quitting"));
    if (stopped > 0)
        platform::Logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("resident"))
            .info(QStringLiteral("stopped %1 engine programs at quit").arg(stopped));
}

} // namespace ferrick::stt
