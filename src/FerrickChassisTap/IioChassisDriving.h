#pragma once

#include "FerrickChassisTap/ChassisHIDDriving.h"

#include <QString>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::chassistap {

/// The accelerometer of a kernel IIO device (`<sysfs root>/iio:deviceN` with
/// `in_accel_{x,y,z}_raw`), read on a thread of its own once woken. Through
/// its buffer (`<device root>/iio:deviceN`) when that can be opened and
/// switched on, else by reading the raw values from sysfs at the highest rate
/// the device gives up to the one asked for. Values become g through the
/// channels' scale and offset (m/s²); each reading is stamped on the
/// monotonic clock (the buffer's own stamps when it keeps that clock) and
/// delivered on the main thread in small batches. A device it cannot read
/// delivers nothing; the reason is logged once, and a device whose buffer
/// another reader holds while its driver refuses direct reads says so
/// (isHeldElsewhere()). Whatever it changed on the
/// device (sampling frequency, buffer) is put back when it stops. open(),
/// close(), wake() and park() on the main thread; close() joins the thread,
/// which never blocks for longer than one read of a value.
class IioChassisDriving final : public ChassisHIDDriving
{
public:
    struct Paths {
        QString sysfsRoot = QStringLiteral("/sys/bus/iio/devices");
        QString deviceRoot = QStringLiteral("/dev");
        /// The same layout under another root folder (a fake device tree).
        static Paths under(const QString &root)
        {
            return {root + QStringLiteral("/sys/bus/iio/devices"), root + QStringLiteral("/dev")};
        }
    };

    /// Over the system's devices.
    explicit IioChassisDriving(platform::MainQueue &mainQueue);
    IioChassisDriving(platform::MainQueue &mainQueue, Paths paths);
    ~IioChassisDriving() override;

    /// The first `iio:deviceN` folder under `sysfsRoot` (by N) with all three
    /// raw acceleration values; empty when there is none.
    static QString findAccelerometer(const QString &sysfsRoot);

    bool open(OnSample onSample) override;
    void close() override;
    /// Starts reading at the interval (a thread), or restarts it for another interval.
    void wake(std::int32_t reportIntervalMicroseconds) override;
    /// Stops reading and puts the device back as it was.
    void park() override;

    /// Whether the reader thread runs.
    bool isReading() const { return m_reader != nullptr; }
    /// Whether, since the last open(), the device turned out to be held by
    /// another reader: its buffer was on (a sensor service reads it) and the
    /// driver refused to give the values directly.
    bool isHeldElsewhere() const { return m_heldElsewhere; }

    struct Inbox;
    struct Reader;

private:
    void drain(const std::shared_ptr<Inbox> &inbox);

    platform::MainQueue &m_mainQueue;
    Paths m_paths;
    QString m_device;
    OnSample m_onSample;
    std::int32_t m_intervalMicroseconds = 0;
    std::shared_ptr<Inbox> m_inbox;
    std::unique_ptr<Reader> m_reader;
    bool m_heldElsewhere = false;
    std::shared_ptr<IioChassisDriving *> m_alive;
};

} // namespace ferrick::chassistap
