/*
 * Checks how recordings become WAV bytes, first in memory and then on disk. The header tests read
 * fields straight out of the returned bytes, the parameterised suite pins single samples, and the
 * last tests write real files into a temporary folder and read them back. The whole-buffer and the
 * streaming writer share one layout, a 44-byte header and then two bytes a frame, so expected
 * sizes follow from frame counts. The streaming writer has an order to keep: append, then finish
 * or abandon, after which it takes no more samples.
 */
#include "FerrickSTT/WavHeader.h"
#include "FerrickSTT/WavStreamWriter.h"
#include "FerrickSTT/WavWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace ferrick::stt;

namespace {

// Goes through uint8_t because a plain char may be signed: a byte of 0xFF would then widen to
// 0xFFFFFFFF and spoil the higher bytes. The lowest byte comes first, so hex 24 00 00 00 reads as
// 36. The caller must make sure that at + 3 is inside the array.
std::uint32_t u32At(const QByteArray &b, int at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8
        | std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int filesIn(const QString &dir)
{
    return int(QDir(dir).entryList(QDir::Files).size());
}

} // namespace

TEST(WavHeader, SizesFollowTheFrameCountAndTheRestIsFixed)
{
    const QByteArray empty = WavHeader::bytes(0);
    ASSERT_EQ(empty.size(), 44);
    EXPECT_EQ(empty.left(4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file, so 44 bytes without samples say 36.
    EXPECT_EQ(u32At(empty, 4), 36u);
    EXPECT_EQ(empty.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(empty, 24), 16000u);
    EXPECT_EQ(u32At(empty, 28), 32000u);
    EXPECT_EQ(empty.mid(36, 4), "data");
    EXPECT_EQ(u32At(empty, 40), 0u);

    // 16000 frames at 2 bytes each make 32000 data bytes, and 32000 + 36 gives 32036.
    const QByteArray second = WavHeader::bytes(16000);
    EXPECT_EQ(u32At(second, 4), 32036u);
    EXPECT_EQ(u32At(second, 40), 32000u);
    EXPECT_TRUE(WavHeader::hasCanonicalLayout(second));

    // Counts whose sizes would wrap the 32-bit fields give no header at all.
    EXPECT_EQ(u32At(WavHeader::bytes(WavHeader::maxFrameCount), 4), 0xFFFFFFFFu - 1u);
    // The largest count is 2147483629, as 36 + 2 * 2147483629 = 4294967294. One more frame would
    // need 4294967296, which does not fit in 32 bits.
    EXPECT_TRUE(WavHeader::bytes(WavHeader::maxFrameCount + 1).isEmpty());
    EXPECT_TRUE(WavHeader::bytes(-1).isEmpty());
}

struct EncodeRow {
    const char *name;
    float input;
    std::int16_t expected;
};
void PrintTo(const EncodeRow &row, std::ostream *os) { *os << row.name; }

class WavSampleEncoding : public testing::TestWithParam<EncodeRow> {};

TEST_P(WavSampleEncoding, ClampsAndTruncates)
{
    EXPECT_EQ(WavHeader::encodeSample(GetParam().input), GetParam().expected);
}

// Scaling is by 32767 with the fraction dropped towards zero: 0.5 gives 16383.5 and so 16383, and
// 0.99999 gives about 32766.67 and so 32766. The range is symmetric, so even minus infinity stops
// at -32767, and NaN lands on the upper limit.
INSTANTIATE_TEST_SUITE_P(Rows, WavSampleEncoding,
                         testing::Values(EncodeRow{"One", 1.0f, 32767}, EncodeRow{"Two", 2.0f, 32767},
                                         EncodeRow{"PlusInfinity", std::numeric_limits<float>::infinity(), 32767},
                                         EncodeRow{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 32767},
                                         EncodeRow{"MinusOne", -1.0f, -32767}, EncodeRow{"MinusThree", -3.0f, -32767},
                                         EncodeRow{"MinusInfinity", -std::numeric_limits<float>::infinity(), -32767},
                                         EncodeRow{"JustBelowOne", 0.99999f, 32766}, EncodeRow{"Half", 0.5f, 16383},
                                         EncodeRow{"MinusHalf", -0.5f, -16383}, EncodeRow{"Zero", 0.0f, 0},
                                         EncodeRow{"MinusZero", -0.0f, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WavWriter, WritesWholeBufferOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    EXPECT_TRUE(WavWriter::write16kMonoWav({}, dir.path()).isEmpty());
    EXPECT_EQ(filesIn(dir.path()), 0);

    // The umask belongs to the whole process, so it is put back before an ASSERT can leave the
    // test early. With it cleared, only the mode the writer itself sets can hold the file to 0600.
    const mode_t old = ::umask(0);
    const QString path = WavWriter::write16kMonoWav({0.5f}, dir.path());
    ::umask(old);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("ferrick-stt-"));
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(".wav"));
    const QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.size(), 46);
    EXPECT_EQ(u32At(bytes, 40), 2u);
    EXPECT_EQ(std::uint8_t(bytes[44]) | std::uint8_t(bytes[45]) << 8, 16383);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WavStreamWriter, FinishPatchesTheHeaderOnceAndEmptyRecordingsVanish)
{
    QTemporaryDir dir;
    auto writer = WavStreamWriter::create(dir.path());
    ASSERT_TRUE(writer);
    // 1000 and then 500 of these frames are appended, 1500 in all, hence 3000 data bytes and a
    // RIFF size of 3036.
    const std::vector<float> samples(1000, 0.25f);
    EXPECT_TRUE(writer->append(nullptr, 0));
    EXPECT_EQ(writer->frameCount(), 0);
    EXPECT_TRUE(writer->append(samples.data(), samples.size()));
    EXPECT_TRUE(writer->append(samples.data(), 500));
    const QString path = writer->finish();
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(bytes.size(), 44 + 3000);
    EXPECT_EQ(u32At(bytes, 40), 3000u);
    EXPECT_EQ(u32At(bytes, 4), 3036u);

    // Closed: nothing more happens, and a late abandon keeps the finished file.
    EXPECT_TRUE(writer->finish().isEmpty());
    EXPECT_FALSE(writer->append(samples.data(), 1));
    writer->abandon();
    EXPECT_TRUE(QFile::exists(path));

    auto empty = WavStreamWriter::create(dir.path());
    ASSERT_TRUE(empty);
    const QString emptyPath = empty->path();
    EXPECT_TRUE(empty->append(nullptr, 0));
    EXPECT_TRUE(empty->finish().isEmpty());
    EXPECT_FALSE(QFile::exists(emptyPath));

    auto abandoned = WavStreamWriter::create(dir.path());
    ASSERT_TRUE(abandoned);
    EXPECT_TRUE(abandoned->append(samples.data(), samples.size()));
    abandoned->abandon();
    EXPECT_FALSE(QFile::exists(abandoned->path()));
    EXPECT_FALSE(abandoned->append(samples.data(), 1));
    // The first writer's finished file is the one left; the empty and the abandoned recording are
    // gone.
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST(WavStreamWriter, MissingFolderGivesNoWriter)
{
    QTemporaryDir dir;
    EXPECT_FALSE(WavStreamWriter::create(dir.path() + "/absent"));
}
