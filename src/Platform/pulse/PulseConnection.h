#pragma once

#include <QString>

#include <functional>
#include <memory>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace ferrick::platform {

/// One connection to the PulseAudio (or PipeWire-Pulse) server on a threaded
/// main loop of its own. Every wait has a deadline, so a stuck server cannot
/// hang the caller. Destroy it from a thread other than its loop's.
class PulseConnection
{
public:
    /// Connects to `server` (the default server when empty) within
    /// `timeoutSeconds`; null when that fails.
    static std::unique_ptr<PulseConnection> connect(const QString &server, const char *clientName,
                                                    double timeoutSeconds);
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    pa_threaded_mainloop *loop() const { return m_loop; }
    pa_context *context() const { return m_context; }

    /// Holds the loop's lock; callbacks run with it held.
    class Lock
    {
    public:
        explicit Lock(const PulseConnection &c);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

    /// With the lock held: waits until `done()` or the deadline; true when done.
    /// Callbacks that change what `done` reads must call signal().
    bool waitFor(const std::function<bool()> &done, double timeoutSeconds) const;
    /// With the lock held: waits for `op` to finish (cancels it at the deadline)
    /// and releases it; true when it completed.
    bool waitForOperation(pa_operation *op, double timeoutSeconds) const;
    /// Wakes waiters; from the loop's thread (callbacks).
    void signal() const;
    /// With the lock held: whether the context is still connected.
    bool isConnected() const;

private:
    PulseConnection() = default;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

} // namespace ferrick::platform
