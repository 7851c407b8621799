/*
 * Checks which JSON texts are accepted as a list of model downloads, and when such a list is read
 * from disk. One helper builds the JSON. The parameterised test feeds it to the parser with one
 * value changed per rejected case, plus one text that is not JSON, and compares acceptance alone.
 * A separate test writes the accepted text to a temporary file, points an environment variable at
 * it, and reads it with test channels refused and then allowed.
 */
#include "FerrickApp/dictation/TestModelSources.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

const QByteArray digest = QByteArray(64, 'a');

// The default digest has 64 characters, so a case that passes "abc" differs from the accepted text
// in its digest alone.
QByteArray sources(const QString &key, const QString &url, qint64 bytes, const QByteArray &sha = digest)
{
    return QStringLiteral(R"({"caFile": "/tmp/ca.pem", "models": {"%1": {"url": "%2", "bytes": %3, "sha256": "%4"}}})")
        .arg(key, url)
        .arg(bytes)
        .arg(QString::fromLatin1(sha))
        .toUtf8();
}

struct SourcesCase {
    const char *name;
    QByteArray json;
    bool accepted;
};

void PrintTo(const SourcesCase &row, std::ostream *os) { *os << row.name; }

class TestModelSourcesTest : public testing::TestWithParam<SourcesCase>
{
};

TEST_P(TestModelSourcesTest, OnlyLoopbackHttpsWithASizeAndADigestIsTaken)
{
    EXPECT_EQ(TestModelSources::parse(GetParam().json).has_value(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TestModelSourcesTest,
    testing::Values(
        SourcesCase{"LoopbackHttps", sources(QStringLiteral("whisper:large-v3-turbo"), QStringLiteral("https://127.0.0.1:4431/m.bin"), 10), true},
        SourcesCase{"PlainHttp", sources(QStringLiteral("whisper:large-v3-turbo"), QStringLiteral("http://127.0.0.1:4431/m.bin"), 10), false},
        SourcesCase{"AnotherHost", sources(QStringLiteral("whisper:large-v3-turbo"), QStringLiteral("https://models.example/m.bin"), 10), false},
        SourcesCase{"NoSize", sources(QStringLiteral("whisper:large-v3-turbo"), QStringLiteral("https://127.0.0.1:4431/m.bin"), 0), false},
        SourcesCase{"ShortDigest", sources(QStringLiteral("whisper:large-v3-turbo"), QStringLiteral("https://127.0.0.1:4431/m.bin"), 10, "abc"), false},
        SourcesCase{"UnknownModel", sources(QStringLiteral("whisper:huge"), QStringLiteral("https://127.0.0.1:4431/m.bin"), 10), false},
        SourcesCase{"NotJson", QByteArrayLiteral("models"), false}),
    [](const testing::TestParamInfo<SourcesCase> &info) { return std::string(info.param.name); });

TEST(TestModelSourcesReadTest, ABuildWithoutTestChannelsNeverReadsTheFile)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("sources.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sources(QStringLiteral("whisper:large-v3-turbo"), QStringLiteral("https://127.0.0.1:4431/m.bin"), 10));
    file.close();
    qputenv(TestModelSources::environmentVariable, file.fileName().toLocal8Bit());
    // The variable already names a readable, acceptable file here, so an empty result can come
    // from the false argument alone.
    EXPECT_FALSE(TestModelSources::read(false).has_value());
    const auto read = TestModelSources::read(true);
    // Cleared before the ASSERT below: a failed ASSERT leaves the test at once, and the variable
    // would stay set for later tests in the process.
    qunsetenv(TestModelSources::environmentVariable);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->caBundle, QStringLiteral("/tmp/ca.pem"));
    EXPECT_EQ(read->sources.at(QStringLiteral("whisper:large-v3-turbo")).bytes, 10);
}

} // namespace
} // namespace ferrick::app
