/*
 * Asks a PulseAudio server for its capture sources and for its default source. Both methods take
 * one path: connect, hold the loop's lock, issue the query with a structure on the stack as user
 * data, and sleep in waitForOperation() while the callback fills that structure on the loop's
 * thread and signals. Neither returns a value when connecting or waiting fails.
 */
#include "Platform/pulse/PulseAudioSourceDirectory.h"

#include "Platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace ferrick::platform {

namespace {

constexpr double timeoutSeconds = 5;
constexpr const char *clientName = "Ondrel devices";

struct SourceListing {
    const PulseConnection *connection;
    QList<AudioSourceInfo> sources;
};

QString property(pa_proplist *list, const char *key)
{
    const char *value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

PulseAudioSourceDirectory::PulseAudioSourceDirectory(QString server)
    : m_server(std::move(server))
{
}

std::optional<QList<AudioSourceInfo>> PulseAudioSourceDirectory::sources()
{
    auto connection = PulseConnection::connect(m_server, clientName, timeoutSeconds);
    if (!connection)
        return std::nullopt;
    // Declared after the connection, so it is released before the connection's destructor stops
    // the loop.
    PulseConnection::Lock lock(*connection);
    SourceListing listing{connection.get(), {}};
    pa_operation *op = pa_context_get_source_info_list(
        connection->context(),
        [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
            auto *l = static_cast<SourceListing *>(userdata);
            // eol is 0 for an item; the closing call has another value and brings no item to read.
            if (eol == 0 && info) {
                AudioSourceInfo s;
                s.name = QString::fromUtf8(info->name);
                s.description = info->description ? QString::fromUtf8(info->description) : QString();
                // A monitor source records what a sink plays; for a real input the sink index is
                // PA_INVALID_INDEX.
                s.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
                s.channels = info->sample_spec.channels;
                s.sampleRate = info->sample_spec.rate;
                s.bus = property(info->proplist, PA_PROP_DEVICE_BUS);
                s.formFactor = property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
                l->sources.append(s);
            }
            l->connection->signal();
        },
        &listing);
    if (!connection->waitForOperation(op, timeoutSeconds))
        return std::nullopt;
    return listing.sources;
}

std::optional<QString> PulseAudioSourceDirectory::defaultSource()
{
    auto connection = PulseConnection::connect(m_server, clientName, timeoutSeconds);
    if (!connection)
        return std::nullopt;
    PulseConnection::Lock lock(*connection);
    struct Answer {
        const PulseConnection *connection;
        std::optional<QString> name;
    } answer{connection.get(), std::nullopt};
    pa_operation *op = pa_context_get_server_info(
        connection->context(),
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *a = static_cast<Answer *>(userdata);
            // An empty name counts as no default, so the caller gets no value, just as after a
            // failure.
            if (info && info->default_source_name && *info->default_source_name)
                a->name = QString::fromUtf8(info->default_source_name);
            a->connection->signal();
        },
        &answer);
    if (!connection->waitForOperation(op, timeoutSeconds))
        return std::nullopt;
    return answer.name;
}

} // namespace ferrick::platform
