/*
 * Pins down the speech model catalogues: how model keys are parsed, which rows are offered or
 * retired, and the size and digest expected for each published file. Further tests lay out files
 * in a temporary data folder and check that a model counts as installed only at its exact sizes,
 * and that a choice resolves to a ready model, a missing one or none. The last tests cover
 * languages, recognising a model from its file name, and finding the bundled programs. Sparse
 * files stand in for the real models, so multi-gigabyte sizes cost almost no disk space.
 */
#include "FerrickSTT/ParakeetModelCatalog.h"
#include "FerrickSTT/STTBinaries.h"
#include "FerrickSTT/TranscriptionModelCatalog.h"
#include "FerrickSTT/WhisperLanguageCatalog.h"
#include "FerrickSTT/WhisperModelCatalog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

/// A sparse file of exactly `bytes` bytes: the installed test reads only sizes.
void sparseFile(const QString &path, qint64 bytes)
{
    // Opening a file for writing does not create its folders, so the parents are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // An ASSERT here ends only this helper, not the test that called it. Truncating first lets a
    // second call replace a file of another size.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(bytes));
}

struct KeyCase {
    const char *name;
    const char *key;
    // No value means that the key must be refused.
    std::optional<TranscriptionModelID> expected;
};

// GoogleTest picks up this overload, so a failure names the row instead of dumping its bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class StorageKeyTable : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(StorageKeyTable, ParsesExactly)
{
    EXPECT_EQ(TranscriptionModelID::fromStorageKey(QString::fromUtf8(GetParam().key)), GetParam().expected);
}

// A key without a prefix is read as a Whisper model, so "large-v3-turbo" parses but "tdt-0.6b-v3"
// does not. Case matters in both the prefix and the name, and a colon with nothing before or after
// it is refused.
INSTANTIATE_TEST_SUITE_P(
    Keys, StorageKeyTable,
    ::testing::Values(KeyCase {"Parakeet", "parakeet:tdt-0.6b-v3", TranscriptionModelID(ParakeetModelID::Tdt06bV3)},
                      KeyCase {"Whisper", "whisper:large-v3-turbo", TranscriptionModelID(WhisperModelID::LargeV3Turbo)},
                      KeyCase {"BareWhisper", "large-v3-turbo", TranscriptionModelID(WhisperModelID::LargeV3Turbo)},
                      KeyCase {"BareParakeet", "tdt-0.6b-v3", std::nullopt},
                      KeyCase {"CapitalPrefix", "Whisper:tiny", std::nullopt},
                      KeyCase {"EmptyPrefix", ":tiny", std::nullopt},
                      KeyCase {"NothingAfterColon", "whisper:", std::nullopt},
                      KeyCase {"OtherParakeet", "parakeet:tdt-0.6b-v2", std::nullopt},
                      KeyCase {"SecondColon", "whisper:tiny:x", std::nullopt},
                      KeyCase {"CapitalRaw", "Large-v3-turbo", std::nullopt},
                      KeyCase {"Empty", "", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TranscriptionModelID, StorageKeysRoundTrip)
{
    // Walks the whole catalogue, so a newly added row is covered without a change here.
    for (const auto &row : TranscriptionModelCatalog::all()) {
        EXPECT_EQ(TranscriptionModelID::fromStorageKey(row.id.storageKey()), row.id) << row.id.storageKey().toStdString();
    }
    // The exact text is fixed as well, because a round trip alone would still pass if writing and
    // parsing changed together.
    EXPECT_EQ(TranscriptionModelID(ParakeetModelID::Tdt06bV3).storageKey(), QStringLiteral("parakeet:tdt-0.6b-v3"));
    EXPECT_EQ(TranscriptionModelID(WhisperModelID::LargeV3Turbo).storageKey(), QStringLiteral("whisper:large-v3-turbo"));
}

TEST(TranscriptionModelCatalog, ListsOfferedAndRetiredRows)
{
    const auto all = TranscriptionModelCatalog::all();
    // Five Whisper rows and one Parakeet row. The ASSERT also guards the back() calls below, which
    // need a list that is not empty.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all.back().displayName, QStringLiteral("Parakeet v3"));
    // Comes from the unpacked size, not the archive: 670478772 / 1048576 is about 639.4, which
    // gives 639.
    EXPECT_EQ(all.back().megabytes, 639);

    QStringList offered;
    for (const auto &row : TranscriptionModelCatalog::offered())
        offered << row.displayName;
    // Both the members and their order are compared. These two and the four retired rows make up
    // the six in the full list.
    EXPECT_EQ(offered, (QStringList {QStringLiteral("Parakeet v3"), QStringLiteral("Large v3 Turbo")}));
    QStringList retired;
    for (const auto &row : TranscriptionModelCatalog::retired())
        retired << row.displayName;
    EXPECT_EQ(retired, (QStringList {QStringLiteral("Tiny"), QStringLiteral("Base"), QStringLiteral("Small"),
                                     QStringLiteral("Medium")}));

    std::vector<int> megabytes;
    for (const auto &row : WhisperModelCatalog::all())
        megabytes.push_back(row.megabytes());
    // Units of 1048576 bytes, rounded to the nearest whole number: Medium has 1533763059 bytes,
    // about 1462.7, and so shows 1463, while Tiny has 77691713, about 74.1, and shows 74.
    EXPECT_EQ(megabytes, (std::vector<int> {74, 141, 465, 1463, 1549}));
    // The sum of the four unpacked files: 652184281 + 11845275 + 6355277 + 93939.
    EXPECT_EQ(ParakeetModelCatalog::model(ParakeetModelID::Tdt06bV3).unpackedBytes(), 670478772);
    EXPECT_EQ(WhisperModelCatalog::model(WhisperModelID::LargeV3Turbo).url(),
              QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo.bin"));
    // A SHA-256 digest is 32 bytes, written as 64 hexadecimal digits.
    for (const auto &row : WhisperModelCatalog::all())
        EXPECT_EQ(row.sha256.size(), 64) << row.fileName().toStdString();
}

/// A published file as the model makers list it: name, size, SHA-256.
struct PublishedFile {
    const char *name;
    const char *file;
    qint64 bytes;
    const char *sha256;
};

void PrintTo(const PublishedFile &f, std::ostream *os)
{
    *os << f.name;
}

class PublishedFileTable : public ::testing::TestWithParam<PublishedFile>
{
protected:
    /// The catalogue's size and digest for a published file name, if it lists it.
    static std::optional<std::pair<qint64, QString>> catalogued(const QString &name)
    {
        // Looks at the Parakeet archive first, then the files unpacked from it, then the Whisper
        // rows, and returns the first match.
        const ParakeetModel &parakeet = ParakeetModelCatalog::model(ParakeetModelID::Tdt06bV3);
        // The leading slash makes the whole last part of the address match; without it, a name
        // that is only the tail of the archive's name would match too.
        if (parakeet.archiveURL.endsWith(QLatin1Char('/') + name))
            return std::pair {parakeet.archiveBytes, parakeet.archiveSHA256};
        for (const auto &file : parakeet.files)
            if (file.name == name)
                return std::pair {file.bytes, file.sha256};
        for (const auto &row : WhisperModelCatalog::all())
            if (row.fileName() == name)
                return std::pair {row.bytes, row.sha256};
        return std::nullopt;
    }
};

// A download is installed only when its size and digest match these exactly.
TEST_P(PublishedFileTable, CatalogueCarriesThePublishedSizeAndDigest)
{
    const PublishedFile &f = GetParam();
    const auto entry = catalogued(QString::fromLatin1(f.file));
    // Has to be an ASSERT, since the lines below dereference the entry.
    ASSERT_TRUE(entry) << f.file;
    EXPECT_EQ(entry->first, f.bytes);
    EXPECT_EQ(entry->second, QString::fromLatin1(f.sha256));
}

// These values are written out here and not taken from the catalogue, so an accidental edit to a
// size or digest there fails a row. A deliberate model update has to change both places.
INSTANTIATE_TEST_SUITE_P(
    Files, PublishedFileTable,
    ::testing::Values(
        PublishedFile {"WhisperTiny", "ggml-tiny.bin", 77691713,
                       "be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21"},
        PublishedFile {"WhisperBase", "ggml-base.bin", 147951465,
                       "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"},
        PublishedFile {"WhisperSmall", "ggml-small.bin", 487601967,
                       "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b"},
        PublishedFile {"WhisperMedium", "ggml-medium.bin", 1533763059,
                       "6c14d5adee5f86394037b4e4e8b59f1673b6cee10e3cf0b11bbdbee79c156208"},
        PublishedFile {"WhisperLargeV3Turbo", "ggml-large-v3-turbo.bin", 1624555275,
                       "1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69"},
        PublishedFile {"ParakeetArchive", "sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8.tar.bz2", 487170055,
                       "5793d0fd397c5778d2cf2126994d58e9d56b1be7c04d13c7a15bb1b4eafb16bf"},
        PublishedFile {"ParakeetEncoder", "encoder.int8.onnx", 652184281,
                       "acfc2b4456377e15d04f0243af540b7fe7c992f8d898d751cf134c3a55fd2247"},
        PublishedFile {"ParakeetDecoder", "decoder.int8.onnx", 11845275,
                       "179e50c43d1a9de79c8a24149a2f9bac6eb5981823f2a2ed88d655b24248db4e"},
        PublishedFile {"ParakeetJoiner", "joiner.int8.onnx", 6355277,
                       "3164c13fc2821009440d20fcb5fdc78bff28b4db2f8d0f0b329101719c0948b3"},
        PublishedFile {"ParakeetTokens", "tokens.txt", 93939,
                       "d58544679ea4bc6ac563d1f545eb7d474bd6cfa467f0a6e2c1dc1c7d37e3c35d"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ParakeetModelCatalog, UnpacksToThePublishedFolderWithExactlyItsFourFiles)
{
    const ParakeetModel &model = ParakeetModelCatalog::model(ParakeetModelID::Tdt06bV3);
    EXPECT_EQ(model.archiveURL, QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/"
                                               "sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8.tar.bz2"));
    EXPECT_EQ(model.archiveDirectoryName, QStringLiteral("sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8"));
    QStringList names;
    for (const auto &file : model.files)
        names << file.name;
    // The list is compared in order, so an added, missing or moved file fails here.
    EXPECT_EQ(names, (QStringList {QStringLiteral("encoder.int8.onnx"), QStringLiteral("decoder.int8.onnx"),
                                   QStringLiteral("joiner.int8.onnx"), QStringLiteral("tokens.txt")}));
}

TEST(WhisperLanguageCatalog, FindsCodesAndNamesExactly)
{
    // The list is not sorted by code: "cy" comes last although "en" is in it too.
    EXPECT_EQ(WhisperLanguageCatalog::all().size(), 57u);
    EXPECT_EQ(WhisperLanguageCatalog::all().front().code, QStringLiteral("af"));
    EXPECT_EQ(WhisperLanguageCatalog::all().back().code, QStringLiteral("cy"));
    EXPECT_EQ(WhisperLanguageCatalog::language(QStringLiteral("en"))->displayName, QStringLiteral("English"));
    // Codes are matched as they stand, with no change of case and no trimming, and "auto" is not a
    // language in the list. Names are more lenient: "english" and "English" both give "en".
    EXPECT_FALSE(WhisperLanguageCatalog::language(QStringLiteral("EN")));
    EXPECT_FALSE(WhisperLanguageCatalog::language(QStringLiteral(" en")));
    EXPECT_FALSE(WhisperLanguageCatalog::language(QStringLiteral("auto")));
    EXPECT_EQ(WhisperLanguageCatalog::codeForName(QStringLiteral("english")), QStringLiteral("en"));
    EXPECT_EQ(WhisperLanguageCatalog::codeForName(QStringLiteral("English")), QStringLiteral("en"));
    EXPECT_FALSE(WhisperLanguageCatalog::codeForName(QStringLiteral("klingon")));
    EXPECT_EQ(availableLanguages(STTEngine::Whisper).size(), 57u);
    // An empty list means that this engine offers no language to choose.
    EXPECT_TRUE(availableLanguages(STTEngine::Parakeet).empty());
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty data folder
// that is deleted afterwards.
class ModelFolder : public ::testing::Test
{
protected:
    QTemporaryDir data;
    QString dataDir() const { return data.path(); }
    QString parakeetDir() const { return data.filePath(QStringLiteral("models/parakeet/tdt-0.6b-v3")); }
    // Writes the four catalogue files at their listed sizes. Only the size of tokens.txt can be
    // changed, which lets a test spoil one file and leave the other three right. Calling it again
    // restores missing files and wrong sizes.
    void installParakeet(qint64 tokensBytes = 93939)
    {
        for (const auto &file : ParakeetModelCatalog::model(ParakeetModelID::Tdt06bV3).files)
            sparseFile(QDir(parakeetDir()).filePath(file.name),
                       file.name == QLatin1String("tokens.txt") ? tokensBytes : file.bytes);
    }
};

TEST_F(ModelFolder, WhisperInstalledOnlyAtTheExactSize)
{
    // The path is returned whether or not the file exists, so it can also serve as the place to
    // write to.
    const QString file = *WhisperModelCatalog::fileURL(dataDir(), WhisperModelID::Tiny);
    EXPECT_EQ(file, data.filePath(QStringLiteral("models/ggml-tiny.bin")));
    EXPECT_TRUE(QDir(data.filePath(QStringLiteral("models"))).exists()) << "asking for the file creates the folder";
    EXPECT_FALSE(WhisperModelCatalog::isInstalled(dataDir(), WhisperModelID::Tiny));
    // One byte below the listed 77691713, to show that the comparison is exact and not a rough
    // minimum.
    sparseFile(file, 77691712);
    EXPECT_FALSE(WhisperModelCatalog::isInstalled(dataDir(), WhisperModelID::Tiny));
    sparseFile(file, 77691713);
    EXPECT_TRUE(WhisperModelCatalog::isInstalled(dataDir(), WhisperModelID::Tiny));
    EXPECT_FALSE(WhisperModelCatalog::fileURL(QString(), WhisperModelID::Tiny)) << "no data directory";
}

TEST_F(ModelFolder, ParakeetNeedsAllFourFilesAtTheirSizes)
{
    const TranscriptionModelID id(ParakeetModelID::Tdt06bV3);
    installParakeet();
    sparseFile(QDir(parakeetDir()).filePath(QStringLiteral("extra.txt")), 5);
    EXPECT_TRUE(TranscriptionModelCatalog::isInstalled(dataDir(), id)) << "extra files are ignored";
    // Rewrites all four files, with tokens.txt at 93938 bytes instead of 93939.
    installParakeet(93938);
    EXPECT_FALSE(TranscriptionModelCatalog::isInstalled(dataDir(), id)) << "tokens one byte short";
    // Puts tokens.txt back to its right size first, so the removed joiner is the only reason left
    // for the next check to fail.
    installParakeet();
    QFile::remove(QDir(parakeetDir()).filePath(QStringLiteral("joiner.int8.onnx")));
    EXPECT_FALSE(TranscriptionModelCatalog::isInstalled(dataDir(), id)) << "three files";
}

TEST_F(ModelFolder, ResolvesTheChoiceAgainstTheDisk)
{
    EXPECT_EQ(TranscriptionModelCatalog::resolve(dataDir(), std::nullopt), ModelResolution {ModelResolution::NotChosen {}});
    const TranscriptionModelID turbo(WhisperModelID::LargeV3Turbo);
    // Nothing has been written yet, so the choice is known but has no file. The result carries the
    // model's ID, so the caller can tell which one is missing.
    EXPECT_EQ(TranscriptionModelCatalog::resolve(dataDir(), turbo), ModelResolution {ModelResolution::Missing {turbo}});

    const QString tiny = *WhisperModelCatalog::fileURL(dataDir(), WhisperModelID::Tiny);
    sparseFile(tiny, 77691713);
    const auto resolved = TranscriptionModelCatalog::resolve(dataDir(), TranscriptionModelID(WhisperModelID::Tiny));
    // model() is empty unless the choice is ready, so this must hold before the result is
    // dereferenced.
    ASSERT_TRUE(resolved.model());
    EXPECT_EQ(*resolved.model(), ResolvedTranscriptionModel::whisper(tiny)) << "a retired installed model is ready";
    // The log text for a Whisper model is the bare file name, without the folder it lies in.
    EXPECT_EQ(resolved.model()->describedForLog(), QStringLiteral("ggml-tiny.bin"));
    EXPECT_EQ(resolved.model()->whisperModelID(), WhisperModelID::Tiny);

    installParakeet();
    const auto parakeet = TranscriptionModelCatalog::resolve(dataDir(), TranscriptionModelID(ParakeetModelID::Tdt06bV3));
    ASSERT_TRUE(parakeet.model());
    EXPECT_EQ(parakeet.model()->engine(), STTEngine::Parakeet);
    EXPECT_EQ(parakeet.model()->describedForLog(), QStringLiteral("parakeet tdt-0.6b-v3"));
    // The test for existence is passed in. Answering false for each path makes all four files
    // count as missing, even though they are on disk, and shows the order in which they are
    // reported.
    const QStringList missing = parakeet.model()->missingFiles([](const QString &) { return false; });
    QStringList names;
    for (const QString &path : missing)
        names << QFileInfo(path).fileName();
    EXPECT_EQ(names, (QStringList {QStringLiteral("encoder.int8.onnx"), QStringLiteral("decoder.int8.onnx"),
                                   QStringLiteral("joiner.int8.onnx"), QStringLiteral("tokens.txt")}));
}

// The model is recognised from the file name alone, so the folder does not have to be the data
// folder and the file does not have to exist. The whole name must match: "ggml-large-v3.bin" is
// not in the catalogue, and "tiny.bin" lacks the "ggml-" part.
TEST(ResolvedTranscriptionModel, WhisperModelIDNeedsTheCatalogueFileName)
{
    EXPECT_EQ(ResolvedTranscriptionModel::whisper(QStringLiteral("/m/ggml-large-v3-turbo.bin")).whisperModelID(),
              WhisperModelID::LargeV3Turbo);
    EXPECT_FALSE(ResolvedTranscriptionModel::whisper(QStringLiteral("/m/ggml-large-v3.bin")).whisperModelID());
    EXPECT_FALSE(ResolvedTranscriptionModel::whisper(QStringLiteral("/m/tiny.bin")).whisperModelID());
}

TEST(STTBinaries, FindsTheProgramsInTheSpeechBundle)
{
    QTemporaryDir app;
    const QString bundle = app.filePath(QStringLiteral("Contents/MacOS/Ferrick_FerrickSTT.bundle"));
    // Creates an empty file with the owner's read, write and execute rights and returns its path.
    // It checks with EXPECT because an ASSERT can only be used in a function that returns void.
    const auto program = [&](const QString &relative) {
        const QString path = QDir(bundle).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
        return path;
    };
    const QString cli = program(QStringLiteral("whisper-bin/whisper-cli"));
    const QString offline = program(QStringLiteral("sherpa-bin/sherpa-onnx-offline"));
    // The search starts from the app's root folder, so the path down to the bundle is part of what
    // is tested.
    const auto binaries = STTBinaries::bundled(app.path());
    EXPECT_EQ(binaries.whisper, cli);
    EXPECT_EQ(binaries.parakeet, offline);
    // No resident programs were created above, so their paths must stay empty instead of pointing
    // at files that do not exist.
    EXPECT_FALSE(binaries.residentWhisper);
    EXPECT_FALSE(binaries.residentParakeet);
    // Looking up by engine must give the same path as the matching field.
    EXPECT_EQ(binaries.url(STTEngine::Parakeet), offline);
}

} // namespace
