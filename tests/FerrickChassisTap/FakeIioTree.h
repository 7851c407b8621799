#pragma once

#include "FerrickChassisTap/ChassisSamples.h"
#include "FerrickChassisTap/IioChassisDriving.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace ferrick::chassistap::testsupport {

/// A tree of IIO devices laid out as the system's (IioChassisDriving::Paths::under):
/// the devices' sysfs folders and a folder for their nodes, in a temporary
/// folder of its own or under a given root. Failed writes are reported as
/// test failures.
class FakeIioTree
{
public:
    FakeIioTree();
    /// Under `root`, which is created when missing.
    explicit FakeIioTree(const QString &root);

    QString root() const { return m_root; }
    IioChassisDriving::Paths paths() const { return IioChassisDriving::Paths::under(m_root); }
    QString device(const QString &name) const;
    QString node(const QString &name) const;

    bool write(const QString &device, const QString &file, const QByteArray &value);
    QByteArray read(const QString &device, const QString &file) const;

    /// An accelerometer `device` whose buffer scans x, y and z (le:s32, one
    /// count a micro-g) and a timestamp on the monotonic clock; its node is a
    /// named pipe, which writeScans() fills. The buffer is off, or held by
    /// another reader (`heldElsewhere`, "buffer/enable" 1).
    bool addBufferedAccelerometer(const QString &device, bool heldElsewhere = false);
    /// The bytes of `samples` as that buffer scans them.
    static QByteArray scans(const std::vector<ChassisAccelSample> &samples);

private:
    std::optional<QTemporaryDir> m_temporary;
    QString m_root;
};

} // namespace ferrick::chassistap::testsupport
