#include "FakeIioTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <sys/stat.h>

namespace ferrick::chassistap::testsupport {

namespace {

constexpr double standardGravity = 9.80665;
/// Counts a g: one count a micro-g.
constexpr double countsPerG = 1e6;
constexpr int scanBytes = 24; // three 4-byte axes, padding, the 8-byte stamp

} // namespace

FakeIioTree::FakeIioTree()
    : m_temporary(std::in_place)
    , m_root(m_temporary->path())
{
    QDir().mkpath(paths().sysfsRoot);
    QDir().mkpath(paths().deviceRoot);
}

FakeIioTree::FakeIioTree(const QString &root)
    : m_root(root)
{
    QDir().mkpath(paths().sysfsRoot);
    QDir().mkpath(paths().deviceRoot);
}

QString FakeIioTree::device(const QString &name) const
{
    return paths().sysfsRoot + QLatin1Char('/') + name;
}

QString FakeIioTree::node(const QString &name) const
{
    return paths().deviceRoot + QLatin1Char('/') + name;
}

bool FakeIioTree::write(const QString &device, const QString &file, const QByteArray &value)
{
    const QString path = this->device(device) + QLatin1Char('/') + file;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(value + '\n') != value.size() + 1) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return false;
    }
    return true;
}

QByteArray FakeIioTree::read(const QString &device, const QString &file) const
{
    QFile in(this->device(device) + QLatin1Char('/') + file);
    return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed() : QByteArray("(missing)");
}

bool FakeIioTree::addBufferedAccelerometer(const QString &device, bool heldElsewhere)
{
    bool ok = true;
    // A driver whose buffer runs refuses direct reads; an empty value stands for that refusal.
    for (const char *axis : {"x", "y", "z"})
        ok &= write(device, QStringLiteral("in_accel_%1_raw").arg(QLatin1String(axis)), heldElsewhere ? "" : "0");
    ok &= write(device, QStringLiteral("in_accel_scale"), QByteArray::number(standardGravity / countsPerG, 'g', 17));
    ok &= write(device, QStringLiteral("current_timestamp_clock"), "monotonic");
    ok &= write(device, QStringLiteral("buffer/enable"), heldElsewhere ? "1" : "0");
    ok &= write(device, QStringLiteral("buffer/length"), "2");
    const QList<std::pair<QString, QByteArray>> channels{{QStringLiteral("in_accel_x"), "le:s32/32>>0"},
                                                         {QStringLiteral("in_accel_y"), "le:s32/32>>0"},
                                                         {QStringLiteral("in_accel_z"), "le:s32/32>>0"},
                                                         {QStringLiteral("in_timestamp"), "le:s64/64>>0"}};
    for (int i = 0; i < channels.size(); ++i) {
        const QString element = QStringLiteral("scan_elements/") + channels[i].first;
        ok &= write(device, element + QStringLiteral("_en"), heldElsewhere ? "1" : "0");
        ok &= write(device, element + QStringLiteral("_index"), QByteArray::number(i));
        ok &= write(device, element + QStringLiteral("_type"), channels[i].second);
    }
    if (::mkfifo(QFile::encodeName(node(device)).constData(), 0600) != 0) {
        ADD_FAILURE() << "cannot make the node " << node(device).toStdString();
        return false;
    }
    return ok;
}

QByteArray FakeIioTree::scans(const std::vector<ChassisAccelSample> &samples)
{
    QByteArray bytes(qsizetype(samples.size()) * scanBytes, '\0');
    char *scan = bytes.data();
    for (const ChassisAccelSample &sample : samples) {
        const std::int32_t axes[3] = {std::int32_t(std::lround(sample.x * countsPerG)),
                                      std::int32_t(std::lround(sample.y * countsPerG)),
                                      std::int32_t(std::lround(sample.z * countsPerG))};
        const std::int64_t stamp = std::llround(sample.t * 1e9);
        std::memcpy(scan, axes, sizeof axes);
        std::memcpy(scan + 16, &stamp, sizeof stamp);
        scan += scanBytes;
    }
    return bytes;
}

} // namespace ferrick::chassistap::testsupport
