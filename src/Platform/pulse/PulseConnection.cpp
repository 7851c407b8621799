/*
 * Runs a PulseAudio context on its own loop thread and turns its asynchronous calls into waits
 * with a deadline. Callers take a Lock, issue an operation and pass it to waitForOperation(),
 * which sleeps in waitFor(); callbacks on the loop's thread store their results and call signal()
 * to have the condition checked again. The loop's lock guards whatever both sides touch.
 */
#include "Platform/pulse/PulseConnection.h"

#include <QByteArray>

#include <pulse/pulseaudio.h>

#include <cmath>

namespace ferrick::platform {

namespace {

struct Deadline {
    const PulseConnection *connection;
    bool passed = false;
};

void onDeadline(pa_mainloop_api *api, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *d = static_cast<Deadline *>(userdata);
    d->passed = true;
    d->connection->signal();
}

} // namespace

std::unique_ptr<PulseConnection> PulseConnection::connect(const QString &server, const char *clientName,
                                                          double timeoutSeconds)
{
    std::unique_ptr<PulseConnection> c(new PulseConnection);
    c->m_loop = pa_threaded_mainloop_new();
    if (!c->m_loop)
        return nullptr;
    c->m_context = pa_context_new(pa_threaded_mainloop_get_api(c->m_loop), clientName);
    if (!c->m_context)
        return nullptr;
    // Set before the loop starts, so that the wait below is woken by each state change.
    pa_context_set_state_callback(
        c->m_context, [](pa_context *, void *self) { static_cast<PulseConnection *>(self)->signal(); }, c.get());
    if (pa_threaded_mainloop_start(c->m_loop) < 0)
        return nullptr;
    Lock lock(*c);
    const QByteArray serverName = server.toUtf8();
    if (pa_context_connect(c->m_context, server.isEmpty() ? nullptr : serverName.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr)
        < 0)
        return nullptr;
    const bool ready = c->waitFor(
        [&] {
            const pa_context_state_t s = pa_context_get_state(c->m_context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        timeoutSeconds);
    // The lock, declared after c, is released before c is destroyed on this return; the destructor
    // has to take it again and stop the loop.
    if (!ready || pa_context_get_state(c->m_context) != PA_CONTEXT_READY)
        return nullptr;
    return c;
}

PulseConnection::~PulseConnection()
{
    if (m_loop) {
        if (m_context) {
            pa_threaded_mainloop_lock(m_loop);
            // Cleared first, because disconnecting changes the state and would call back into an
            // object being destroyed.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            pa_threaded_mainloop_unlock(m_loop);
        }
        // Stopping waits for the loop's thread to end, and that thread may need the lock, so it
        // must be free by now.
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
}

PulseConnection::Lock::Lock(const PulseConnection &c)
    : m_loop(c.m_loop)
{
    pa_threaded_mainloop_lock(m_loop);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseConnection::signal() const
{
    pa_threaded_mainloop_signal(m_loop, 0);
}

bool PulseConnection::isConnected() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

bool PulseConnection::waitFor(const std::function<bool()> &done, double timeoutSeconds) const
{
    if (done())
        return true;
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
    Deadline deadline{this};
    struct timeval tv;
    pa_gettimeofday(&tv);
    // A negative timeout counts as 0; 5 seconds become 5,000,000 microseconds.
    pa_timeval_add(&tv, pa_usec_t(std::max(0.0, timeoutSeconds) * 1e6));
    pa_time_event *event = api->time_new(api, &tv, onDeadline, &deadline);
    // Any signal ends a wait, so both conditions are checked again each time. The wait gives up
    // the lock while it sleeps, which lets the callbacks run.
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(m_loop);
    // The event points at the deadline on this stack frame and must not outlive it.
    api->time_free(event);
    return done();
}

bool PulseConnection::waitForOperation(pa_operation *op, double timeoutSeconds) const
{
    if (!op)
        return false;
    pa_operation_set_state_callback(
        op, [](pa_operation *, void *self) { static_cast<const PulseConnection *>(self)->signal(); },
        const_cast<PulseConnection *>(this));
    const bool finished = waitFor(
        [&] {
            // A lost connection ends the wait too; an operation still running then is cancelled
            // below.
            return pa_operation_get_state(op) != PA_OPERATION_RUNNING || !isConnected();
        },
        timeoutSeconds);
    // Done means the server answered, not that it agreed: callers must look at what their own
    // callback stored.
    const bool completed = finished && pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return completed;
}

} // namespace ferrick::platform
