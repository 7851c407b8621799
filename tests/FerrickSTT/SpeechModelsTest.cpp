/*
 * Checks when a transcription model counts as installed if a test build serves it from its own
 * source with its own listed size. A table row may put a file of a chosen size in a temporary data
 * folder, then asks SpeechModels whether the model is installed, whether it is served, and what it
 * resolves to. The answers must agree, since dictation uses the resolution.
 */
#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/SpeechModels.h"
#include "FerrickSTT/WhisperModelCatalog.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

const TranscriptionModelID turbo {WhisperModelID::LargeV3Turbo};
const TranscriptionModelID tiny {WhisperModelID::Tiny};
const TranscriptionModelID parakeet {ParakeetModelID::Tdt06bV3};
// Far below the catalogue's size for the model, so a row can tell which of the two sizes was
// accepted.
constexpr qint64 servedBytes = 4096;

struct InstalledCase {
    const char *name;
    /// The test build serves Large v3 Turbo at servedBytes.
    bool served;
    TranscriptionModelID id;
    /// The size of the model's file on disk; 0: no file.
    qint64 fileBytes;
    bool installed;
};

class SpeechModelsInstalled : public ::testing::TestWithParam<InstalledCase>
{
protected:
    QTemporaryDir data;
    platform::ManualClock clock;
    // Built from the clock, so the clock has to be declared before it.
    platform::ManualMainQueue mainQueue {clock};
    EngineProcessLauncher launcher;
};

TEST_P(SpeechModelsInstalled, AServedModelCountsAtItsListedSizeForEveryone)
{
    const InstalledCase &c = GetParam();
    SpeechModels::SourceOverride sources;
    sources.sources.emplace(turbo.storageKey(),
                            ModelSource {QStringLiteral("https://127.0.0.1:1/model.bin"), servedBytes, QString(64, u'a')});
    const SpeechModels models(data.path(), mainQueue, launcher, c.served ? &sources : nullptr);
    if (c.fileBytes > 0) {
        // Asking for the path also creates the models folder, without which the open would fail.
        // Dereferencing whisper() limits the rows to Whisper models.
        QFile file(*WhisperModelCatalog::fileURL(data.path(), *c.id.whisper()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(c.fileBytes)); // sparse: only the size is read
    }

    EXPECT_EQ(models.isInstalled(c.id), c.installed);
    // Being served depends on the source list alone, so it holds even when the file is short or
    // missing.
    EXPECT_EQ(models.isServedForTest(c.id), c.served && c.id == turbo);
    // Dictation's resolution agrees with the installed test.
    const ModelResolution resolution = models.resolve(c.id);
    if (c.installed)
        EXPECT_EQ(resolution.model(), ResolvedTranscriptionModel::whisper(
                                          *WhisperModelCatalog::fileURL(data.path(), *c.id.whisper())));
    else
        EXPECT_EQ(resolution, ModelResolution {ModelResolution::Missing {c.id}});
}

// For the served model 4096 bytes passes and 4095 does not, while the full catalogue size passes
// too. Without the override, or for a model that is not in it, 4096 bytes is not enough.
INSTANTIATE_TEST_SUITE_P(
    Files, SpeechModelsInstalled,
    ::testing::Values(
        InstalledCase {"ServedAtItsListedSize", true, turbo, servedBytes, true},
        InstalledCase {"ServedButShort", true, turbo, servedBytes - 1, false},
        InstalledCase {"ServedButMissing", true, turbo, 0, false},
        InstalledCase {"ServedAtTheCatalogueSize", true, turbo, WhisperModelCatalog::model(WhisperModelID::LargeV3Turbo).bytes, true},
        InstalledCase {"LiveBuildIgnoresTheListedSize", false, turbo, servedBytes, false},
        InstalledCase {"AnotherModelAtTheListedSize", true, tiny, servedBytes, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SpeechModels, NothingChosenOrAParakeetNotServedResolvesAsTheCatalogueDoes)
{
    QTemporaryDir data;
    platform::ManualClock clock;
    platform::ManualMainQueue mainQueue {clock};
    EngineProcessLauncher launcher;
    SpeechModels::SourceOverride sources;
    sources.sources.emplace(parakeet.storageKey(),
                            ModelSource {QStringLiteral("https://127.0.0.1:1/p.tar"), servedBytes, QString(64, u'a')});
    const SpeechModels models(data.path(), mainQueue, launcher, &sources);
    EXPECT_EQ(models.resolve(std::nullopt), ModelResolution {ModelResolution::NotChosen {}});
    // A served Parakeet archive still unpacks to the catalogue's four files.
    EXPECT_FALSE(models.isInstalled(parakeet));
    // Missing carries the requested model, which keeps it distinct from NotChosen.
    EXPECT_EQ(models.resolve(parakeet), ModelResolution {ModelResolution::Missing {parakeet}});
}

} // namespace
