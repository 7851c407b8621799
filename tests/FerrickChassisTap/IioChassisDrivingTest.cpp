#include "FerrickChassisTap/IioChassisDriving.h"
#include "FerrickChassisTap/IioScanLayout.h"

#include "FakeIioTree.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace ferrick::chassistap {

namespace {

using namespace std::chrono_literals;
using testsupport::FakeIioTree;

double monotonicNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

class IioChassisDrivingTest : public testing::Test
{
protected:
    /// Runs the main queue until `done` holds (or ten seconds passed).
    bool waitFor(const std::function<bool()> &done)
    {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            queue.runPending();
            if (done())
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    /// Runs the main queue until `count` readings came (or ten seconds passed).
    bool waitForReadings(std::size_t count)
    {
        return waitFor([&] { return readings.size() >= count; });
    }
    IioChassisDriving::OnSample record()
    {
        return [this](const ChassisAccelSample &sample) { readings.push_back(sample); };
    }

    FakeIioTree tree;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    std::vector<ChassisAccelSample> readings;
};

TEST_F(IioChassisDrivingTest, FindsTheFirstDeviceWithAllThreeAxes)
{
    tree.write(QStringLiteral("iio:device0"), QStringLiteral("in_illuminance_raw"), "12");
    tree.write(QStringLiteral("iio:device3"), QStringLiteral("in_accel_x_raw"), "0");
    for (const char *axis : {"x", "y", "z"})
        tree.write(QStringLiteral("iio:device10"), QStringLiteral("in_accel_%1_raw").arg(QLatin1String(axis)), "0");
    EXPECT_TRUE(IioChassisDriving::findAccelerometer(tree.paths().sysfsRoot).endsWith(QStringLiteral("/iio:device10")));

    IioChassisDriving none(queue, FakeIioTree().paths());
    EXPECT_FALSE(none.open(record()));
}

TEST_F(IioChassisDrivingTest, ReadsTheValuesInGAtTheFastestListedRateAndPutsTheRateBack)
{
    const QString device = QStringLiteral("iio:device1");
    tree.write(device, QStringLiteral("in_accel_x_raw"), "981");
    tree.write(device, QStringLiteral("in_accel_y_raw"), "0");
    tree.write(device, QStringLiteral("in_accel_z_raw"), "-490");
    tree.write(device, QStringLiteral("in_accel_scale"), "0.01");
    tree.write(device, QStringLiteral("in_accel_z_offset"), "-490");
    tree.write(device, QStringLiteral("sampling_frequency"), "100");
    tree.write(device, QStringLiteral("sampling_frequency_available"), "12.5 100 400 1600");

    IioChassisDriving driving(queue, tree.paths());
    ASSERT_TRUE(driving.open(record()));
    const double before = monotonicNow();
    driving.wake(1250);
    ASSERT_TRUE(waitForReadings(3));
    EXPECT_EQ(tree.read(device, QStringLiteral("sampling_frequency")), QByteArray("400"));
    EXPECT_NEAR(readings.front().x, 9.81 / 9.80665, 1e-9);
    EXPECT_NEAR(readings.front().z, -9.80 / 9.80665, 1e-9);
    EXPECT_GE(readings.front().t, before);
    EXPECT_GT(readings[2].t, readings[1].t);

    tree.write(device, QStringLiteral("in_accel_x_raw"), "-981");
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (readings.back().x > 0 && std::chrono::steady_clock::now() < until)
        waitForReadings(readings.size() + 1);
    EXPECT_NEAR(readings.back().x, -9.81 / 9.80665, 1e-9);

    driving.close();
    EXPECT_EQ(tree.read(device, QStringLiteral("sampling_frequency")), QByteArray("100"));
    const std::size_t seen = readings.size();
    queue.runPending();
    EXPECT_EQ(readings.size(), seen) << "a reading came after close()";
}

TEST_F(IioChassisDrivingTest, ReadsScansFromTheBufferAndSwitchesItOffAgain)
{
    const QString device = QStringLiteral("iio:device2");
    for (const char *axis : {"x", "y", "z"})
        tree.write(device, QStringLiteral("in_accel_%1_raw").arg(QLatin1String(axis)), "0");
    tree.write(device, QStringLiteral("in_accel_scale"), "0.0098");
    tree.write(device, QStringLiteral("current_timestamp_clock"), "monotonic");
    tree.write(device, QStringLiteral("buffer/enable"), "0");
    tree.write(device, QStringLiteral("buffer/length"), "2");
    const QList<std::pair<QString, QByteArray>> channels{{QStringLiteral("in_accel_x"), "le:s16/16>>0"},
                                                         {QStringLiteral("in_accel_y"), "le:s16/16>>0"},
                                                         {QStringLiteral("in_accel_z"), "le:s12/16>>4"},
                                                         {QStringLiteral("in_timestamp"), "le:s64/64>>0"}};
    for (int i = 0; i < channels.size(); ++i) {
        tree.write(device, QStringLiteral("scan_elements/") + channels[i].first + QStringLiteral("_en"), "0");
        tree.write(device, QStringLiteral("scan_elements/") + channels[i].first + QStringLiteral("_index"), QByteArray::number(i));
        tree.write(device, QStringLiteral("scan_elements/") + channels[i].first + QStringLiteral("_type"), channels[i].second);
    }
    const QByteArray node = QFile::encodeName(tree.node(device));
    ASSERT_EQ(::mkfifo(node.constData(), 0600), 0);
    const int writer = ::open(node.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    IioChassisDriving driving(queue, tree.paths());
    ASSERT_TRUE(driving.open(record()));
    driving.wake(1250);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (tree.read(device, QStringLiteral("buffer/enable")) != "1" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
    ASSERT_EQ(tree.read(device, QStringLiteral("buffer/enable")), QByteArray("1"));
    EXPECT_EQ(tree.read(device, QStringLiteral("scan_elements/in_accel_y_en")), QByteArray("1"));

    // x 1000, y -1000, z 100 stored above four padding bits; then the time in nanoseconds.
    const auto scan = [](std::int16_t x, std::int16_t y, std::int16_t z, std::int64_t ns) {
        char bytes[16] = {};
        const std::int16_t shiftedZ = std::int16_t(z * 16);
        std::memcpy(bytes, &x, 2);
        std::memcpy(bytes + 2, &y, 2);
        std::memcpy(bytes + 4, &shiftedZ, 2);
        std::memcpy(bytes + 8, &ns, 8);
        return QByteArray(bytes, 16);
    };
    const QByteArray scans = scan(1000, -1000, 100, 5'000'000'000) + scan(-1000, 0, -1, 5'001'250'000);
    // Half a scan first: it waits for the rest.
    ASSERT_EQ(::write(writer, scans.constData(), 10), 10);
    ASSERT_EQ(::write(writer, scans.constData() + 10, size_t(scans.size() - 10)), scans.size() - 10);
    ASSERT_TRUE(waitForReadings(2));
    EXPECT_NEAR(readings[0].x, 9.8 / 9.80665, 1e-9);
    EXPECT_NEAR(readings[0].y, -9.8 / 9.80665, 1e-9);
    EXPECT_NEAR(readings[0].z, 0.98 / 9.80665, 1e-9);
    EXPECT_DOUBLE_EQ(readings[0].t, 5.0);
    EXPECT_NEAR(readings[1].z, -0.0098 / 9.80665, 1e-9);
    EXPECT_DOUBLE_EQ(readings[1].t, 5.00125);

    driving.close();
    ::close(writer);
    EXPECT_EQ(tree.read(device, QStringLiteral("buffer/enable")), QByteArray("0"));
    EXPECT_EQ(tree.read(device, QStringLiteral("scan_elements/in_accel_x_en")), QByteArray("0"));
    EXPECT_EQ(tree.read(device, QStringLiteral("buffer/length")), QByteArray("128"));
}

TEST_F(IioChassisDrivingTest, ABufferAnotherReaderHoldsIsLeftAloneAndCountsAsInUseOnlyWhenTheValuesAreRefused)
{
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "values refused" : "values given");
        FakeIioTree held;
        const QString device = QStringLiteral("iio:device0");
        ASSERT_TRUE(held.addBufferedAccelerometer(device, true));
        if (!refused) {
            held.write(device, QStringLiteral("in_accel_x_raw"), "1000000");
            held.write(device, QStringLiteral("in_accel_y_raw"), "0");
            held.write(device, QStringLiteral("in_accel_z_raw"), "0");
        }
        readings.clear();
        IioChassisDriving driving(queue, held.paths());
        ASSERT_TRUE(driving.open(record()));
        driving.wake(1250);
        if (refused) {
            EXPECT_TRUE(waitFor([&] { return driving.isHeldElsewhere(); }));
            EXPECT_TRUE(readings.empty());
        } else {
            EXPECT_TRUE(waitForReadings(3));
            EXPECT_NEAR(readings.front().x, 1.0, 1e-9);
            EXPECT_FALSE(driving.isHeldElsewhere());
        }
        driving.close();
        EXPECT_EQ(held.read(device, QStringLiteral("buffer/enable")), QByteArray("1"));
        EXPECT_EQ(held.read(device, QStringLiteral("scan_elements/in_accel_x_en")), QByteArray("1"));
        // Opened again, it asks afresh.
        ASSERT_TRUE(driving.open(record()));
        EXPECT_FALSE(driving.isHeldElsewhere());
        driving.close();
    }
}

TEST_F(IioChassisDrivingTest, AValueThatIsNoFileNeverHoldsTheReaderOrItsStop)
{
    const QString device = QStringLiteral("iio:device0");
    tree.write(device, QStringLiteral("in_accel_x_raw"), "0");
    tree.write(device, QStringLiteral("in_accel_y_raw"), "0");
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.device(device) + QStringLiteral("/in_accel_z_raw")).constData(), 0600), 0);
    IioChassisDriving driving(queue, tree.paths());
    ASSERT_TRUE(driving.open(record()));
    driving.wake(1250);
    std::this_thread::sleep_for(50ms); // gives the reader a chance to (wrongly) deliver
    queue.runPending();
    driving.close();
    EXPECT_TRUE(readings.empty());
}

struct TypeRow {
    const char *name;
    QString text;
    std::optional<IioChannelType> expected;
};
void PrintTo(const TypeRow &row, std::ostream *os)
{
    *os << row.name;
}
class IioChannelTypeParse : public testing::TestWithParam<TypeRow>
{
};
TEST_P(IioChannelTypeParse, ReadsTheKernelsNotation)
{
    EXPECT_EQ(IioChannelType::parse(GetParam().text), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Types, IioChannelTypeParse,
    testing::Values(TypeRow{"Signed12", QStringLiteral("le:s12/16>>4"), IioChannelType{false, true, 12, 16, 1, 4}},
                    TypeRow{"BigRepeated", QStringLiteral("be:u16/16X2>>0\n"), IioChannelType{true, false, 16, 16, 2, 0}},
                    TypeRow{"Timestamp", QStringLiteral("le:s64/64>>0"), IioChannelType{false, true, 64, 64, 1, 0}},
                    TypeRow{"OddStorage", QStringLiteral("le:s12/24>>0"), std::nullopt},
                    TypeRow{"ShiftedOut", QStringLiteral("le:s12/16>>8"), std::nullopt},
                    TypeRow{"Garbage", QStringLiteral("le:s16"), std::nullopt}),
    [](const testing::TestParamInfo<TypeRow> &info) { return std::string(info.param.name); });

TEST(IioScanLayoutTest, AlignsEachChannelToItsSizeAndDecodesSignedBigEndian)
{
    const IioScanLayout layout({{QStringLiteral("ts"), 3, *IioChannelType::parse(QStringLiteral("le:s64/64>>0")), 0},
                                {QStringLiteral("a"), 0, *IioChannelType::parse(QStringLiteral("be:s12/16>>4")), 0},
                                {QStringLiteral("b"), 1, *IioChannelType::parse(QStringLiteral("le:u8/8>>0")), 0}});
    EXPECT_EQ(layout.channel(QStringLiteral("a"))->offset, 0);
    EXPECT_EQ(layout.channel(QStringLiteral("b"))->offset, 2);
    EXPECT_EQ(layout.channel(QStringLiteral("ts"))->offset, 8);
    EXPECT_EQ(layout.scanBytes(), 16);
    const char scan[16] = {char(0xFF), char(0xF0), char(200)};
    EXPECT_EQ(IioScanLayout::value(*layout.channel(QStringLiteral("a")), scan), -1);
    EXPECT_EQ(IioScanLayout::value(*layout.channel(QStringLiteral("b")), scan), 200);
}

} // namespace

} // namespace ferrick::chassistap
