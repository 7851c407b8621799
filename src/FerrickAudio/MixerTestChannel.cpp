/*
 * Lets another process drive the mixer through notifications and watch the outcome in a snapshot
 * file. A notification's entries are parsed into one Command, handle() carries it out on the
 * controller, the mixer or an injected callback, and the engine's state is then written as JSON. A
 * timer that renews itself writes the same snapshot between commands. The timer and the refresh
 * callback hold m_alive weakly, so they do nothing once the channel is gone.
 */
#include "FerrickAudio/MixerTestChannel.h"

#include "FerrickAudio/MixerController.h"
#include "FerrickAudio/PerAppMixer.h"
#include "Platform/Logger.h"
#include "Platform/SnapshotWriter.h"
#include "Platform/TestControlChannel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace ferrick::audio {

namespace {

const platform::Logger &testLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.mixer"), QStringLiteral("testcontrol"));
    return logger;
}

/// The whole text as a finite float in the C locale, without leading blanks.
std::optional<float> parseNumber(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    // toLatin1() replaces characters Latin-1 lacks, so the text must survive the trip back
    // unchanged. Blanks are tested here because strtof() skips leading ones by itself.
    if (bytes.isEmpty() || text != QString::fromLatin1(bytes) || std::isspace(static_cast<unsigned char>(bytes[0])))
        return std::nullopt;
    char *end = nullptr;
    const float v = std::strtof(bytes.constData(), &end);
    // strtof() stops at the first character it can't use, so "0.5x" ends early and is refused.
    // "inf" and "nan" are read to the end but are not finite, and "1e99" overflows a float to
    // infinity.
    if (end != bytes.constData() + bytes.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QByteArray quoted(const QString &s)
{
    return '"' + s.toUtf8() + '"';
}

} // namespace

namespace MixerTestControl {

std::optional<Command> parse(const std::optional<platform::NotificationUserInfo> &info)
{
    if (!info || !info->contains(QStringLiteral("cmd")))
        return std::nullopt;
    const QString cmd = info->value(QStringLiteral("cmd"));
    const QString pid = info->value(QStringLiteral("pid"));
    if (cmd == QLatin1String("unmixAll"))
        return UnmixAll{};
    if (cmd == QLatin1String("showTab"))
        return ShowTab{};
    if (cmd == QLatin1String("suppressAutoRecovery")) {
        const QString value = info->value(QStringLiteral("value"));
        // Just these two exact words count; "True" or "1" makes the whole command void.
        if (value == QLatin1String("true") || value == QLatin1String("false"))
            return SuppressAutoRecovery{value == QLatin1String("true")};
        return std::nullopt;
    }
    if (cmd == QLatin1String("advanceClock")) {
        // Ahead only: a clock turned back would keep finished programs listed.
        const auto seconds = parseNumber(info->value(QStringLiteral("seconds")));
        return seconds && *seconds >= 0 ? std::optional<Command>(AdvanceClock{*seconds}) : std::nullopt;
    }
    if (cmd == QLatin1String("unmix"))
        return pid.isEmpty() ? std::nullopt : std::optional<Command>(Unmix{pid});
    if (cmd == QLatin1String("mix")) {
        const auto volume = parseNumber(info->value(QStringLiteral("volume")));
        if (pid.isEmpty() || !info->contains(QStringLiteral("volume")) || !volume)
            return std::nullopt;
        // A number out of range is clamped, not refused; text that is no number has already voided
        // the command above.
        return Mix{pid, clampedVolume(*volume)};
    }
    return std::nullopt;
}

} // namespace MixerTestControl

MixerTestChannel::MixerTestChannel(Inputs inputs)
    : m(std::move(inputs))
{
}

MixerTestChannel::~MixerTestChannel()
{
    *m_alive = false;
}

std::unique_ptr<MixerTestChannel> MixerTestChannel::make(Inputs inputs, bool channelsAllowed,
                                                         const platform::DefaultsStore &defaults,
                                                         platform::DistributedNotificationCenter &center,
                                                         const QString &snapshotPath)
{
    std::unique_ptr<MixerTestChannel> channel(new MixerTestChannel(std::move(inputs)));
    MixerTestChannel *self = channel.get();
    // The handler keeps a bare pointer: the channel that holds it is a member of the object it
    // points to, and that object's address stays the same when the unique_ptr is moved to the
    // caller.
    channel->m_channel = platform::TestControlChannel::make(
        MixerTestControl::feature, channelsAllowed, defaults, MixerTestControl::defaultsKey, center,
        [self](const platform::NotificationUserInfo &info) { self->handle(info); }, snapshotPath);
    // Without a channel the half-built object is dropped here, before a snapshot is written or the
    // timer starts.
    if (!channel->m_channel)
        return nullptr;
    testLog().notice(QStringLiteral("test mixer control ARMED — this build accepts lane commands over local IPC"));
    channel->writeSnapshot();
    channel->schedule();
    return channel;
}

void MixerTestChannel::schedule()
{
    // Each tick is a single task that posts its successor after writing. Resetting m_tick, as
    // stop() does, ends the chain.
    m_tick = platform::ScheduledTask(m.mainQueue, m.mainQueue.postAfter(m.sampleInterval, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (auto a = alive.lock(); a && *a) {
            writeSnapshot();
            schedule();
        }
    }));
}

void MixerTestChannel::stop()
{
    // m_channel stays set after this, so a later writeSnapshot() still has a path to write to.
    m_tick.reset();
    if (m_channel)
        m_channel->stop();
}

void MixerTestChannel::handle(const platform::NotificationUserInfo &info)
{
    const auto command = MixerTestControl::parse(info);
    if (!command) {
        testLog().notice(QStringLiteral("test control: ignored an unparseable command"));
        return;
    }
    if (const auto *mix = std::get_if<MixerTestControl::Mix>(&*command)) {
        // The volume is set once the controller knows the program as playing.
        m.controller.refresh(m.now ? m.now() : 0, [this, alive = std::weak_ptr<bool>(m_alive), pid = mix->pid,
                                                   volume = mix->volume] {
            // If the channel is gone when the refresh reports back, the volume is left unset.
            if (!alive.lock())
                return;
            m.controller.setVolume(volume, pid);
            // The write at the end of handle() may come before this point, so the state is written
            // again now that the volume is set.
            writeSnapshot();
        });
        testLog().notice(QStringLiteral("test control: mix %1 at %2").arg(mix->pid).arg(double(mix->volume)));
    } else if (const auto *unmix = std::get_if<MixerTestControl::Unmix>(&*command)) {
        m.controller.reset(unmix->pid);
        testLog().notice(QStringLiteral("test control: unmix %1").arg(unmix->pid));
    } else if (std::holds_alternative<MixerTestControl::ShowTab>(*command)) {
        testLog().notice(QStringLiteral("test control: show the Audio tab"));
        if (m.showTab)
            m.showTab();
    } else if (const auto *advance = std::get_if<MixerTestControl::AdvanceClock>(&*command)) {
        testLog().notice(QStringLiteral("test control: the mixer's clock moves %1 s ahead").arg(advance->seconds));
        if (m.advanceClock)
            m.advanceClock(advance->seconds);
    } else if (const auto *suppress = std::get_if<MixerTestControl::SuppressAutoRecovery>(&*command)) {
        m.mixer.autoRecoverySuppressed = suppress->value;
        testLog().notice(QStringLiteral("test control: automatic recovery suppressed = %1 — this reproduces the "
                                        "pre-fix state on purpose")
                             .arg(suppress->value ? 1 : 0));
    } else {
        // What remains is UnmixAll. A new alternative of Command needs a branch above, or it would
        // end up here and deactivate everything.
        m.controller.deactivateAll();
        testLog().notice(QStringLiteral("test control: unmix all"));
    }
    writeSnapshot();
}

QByteArray MixerTestChannel::snapshot() const
{
    // 17 significant digits are enough to read a double back unchanged. Without a clock the
    // timestamp is 0.
    QByteArray out = "{\"timestamp\":" + QByteArray::number(m.now ? m.now() : 0, 'g', 17) + ",\"activeAppIDs\":[";
    const QStringList active = m.mixer.activeAppIDs();
    for (qsizetype i = 0; i < active.size(); ++i)
        out += (i ? "," : "") + quoted(active[i]);
    QStringList silent(m.mixer.persistentlySilentAppIDs().begin(), m.mixer.persistentlySilentAppIDs().end());
    // A QSet has no fixed order; sorting keeps snapshots of the same state comparable.
    std::sort(silent.begin(), silent.end());
    out += "],\"persistentlySilent\":[";
    for (qsizetype i = 0; i < silent.size(); ++i)
        out += (i ? "," : "") + quoted(silent[i]);
    out += "],\"lanes\":[";
    const QList<LaneDiagnostics> lanes = m.mixer.laneDiagnostics();
    for (qsizetype i = 0; i < lanes.size(); ++i) {
        // Lane "412" with two streams on sink "3" gives {"appID":"412","streams":2,"sink":"3"}. A
        // lane without an output gets a bare null, which a reader can tell from a sink name.
        out += (i ? ",{" : "{") + QByteArray("\"appID\":") + quoted(lanes[i].appID)
               + ",\"streams\":" + QByteArray::number(lanes[i].streamCount) + ",\"sink\":"
               + (lanes[i].sink ? quoted(*lanes[i].sink) : QByteArray("null")) + "}";
    }
    out += "]";
    if (m.describeTab) {
        const QByteArray tab = m.describeTab();
        // The tab's text is JSON already and goes in without quotes. An empty text would leave the
        // key without a value and break the document, so the key is left out with it.
        if (!tab.isEmpty())
            out += ",\"tab\":" + tab;
    }
    return out + "}";
}

void MixerTestChannel::writeSnapshot()
{
    // The text is put together here on the calling thread and the writer gets finished bytes, so
    // the background write doesn't read the mixer's state.
    if (m_channel)
        platform::SnapshotWriter::writeInBackground(m_channel->snapshotPath(), snapshot(), platform::SnapshotWriter::Durability::Replaced);
}

} // namespace ferrick::audio
