#pragma once

#include "Platform/MemoryPressureMonitor.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace ferrick::platform {

class MainQueue;

/// Memory pressure from the kernel's pressure stall information
/// (/proc/pressure/memory). It arms a trigger ("some" stalls of 150 ms within
/// 2 s) where the kernel lets this process, and otherwise reads the file every
/// 2 s and reports when the 10-second "some" average climbs past 10 %.
/// A kernel without the file reports nothing. The watching thread is started
/// by the first observer and joined by the destructor; reports are posted to
/// the main queue, which must outlive the monitor.
class PsiMemoryPressureMonitor final : public MemoryPressureMonitor
{
public:
    /// `path` and `readIntervalMs` are for tests; a path outside /proc is
    /// always read, never armed.
    explicit PsiMemoryPressureMonitor(MainQueue &mainQueue, QString path = QStringLiteral("/proc/pressure/memory"),
                                      int readIntervalMs = 2000);
    ~PsiMemoryPressureMonitor() override;

    core::Subscription observeRise(std::function<void()> handler) override;

    /// The "avg10" of the "some" line of a pressure file's text; none when absent.
    static std::optional<double> someAverage10(const QByteArray &text);
    /// Rising past `threshold` (percent) from below it.
    static bool isRise(std::optional<double> previous, double current, double threshold = 10.0);

private:
    void run();
    bool watchWithTrigger();
    void watchByReading();
    void report();

    MainQueue &m_mainQueue;
    const QString m_path;
    const int m_readIntervalMs;
    core::Signal<> m_rise;
    std::shared_ptr<PsiMemoryPressureMonitor *> m_self;
    int m_wakeFd = -1;
    std::thread m_thread;
};

} // namespace ferrick::platform
