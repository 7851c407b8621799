/*
 * Writes main-thread stalls as lines of JSON, reads them back and judges them. One stall may be
 * written several times as it grows, so merged parses each line and folds the records of one
 * process and number into one. The verdict comes from counts, which holds ownMs, the length with
 * the machine's load taken off, against the limit; describe gives the raw figures as text. Nothing
 * is kept between calls.
 */
#include "FerrickCore/MainThreadStalls.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ferrick::core::MainThreadStalls {

namespace {

QString quoted(const QString &cls, const QString &name)
{
    if (name.isEmpty())
        return cls;
    return QStringLiteral("%1 \"%2\"").arg(cls, name);
}

} // namespace

Phase phaseOf(bool launched, bool quitting)
{
    // Quitting wins over launched, so a quit that begins before the launch has finished is still
    // filed as Quitting.
    if (quitting)
        return Phase::Quitting;
    return launched ? Phase::Running : Phase::StartUp;
}

QString phaseName(Phase phase)
{
    switch (phase) {
    case Phase::StartUp:
        return QStringLiteral("startup");
    case Phase::Running:
        return QStringLiteral("running");
    case Phase::Quitting:
        return QStringLiteral("quitting");
    }
    return {};
}

std::optional<Phase> phaseNamed(const QString &name)
{
    for (const Phase phase : {Phase::StartUp, Phase::Running, Phase::Quitting})
        if (phaseName(phase) == name)
            return phase;
    return std::nullopt;
}

QByteArray line(const Stall &stall)
{
    const QJsonObject object{
        {QStringLiteral("pid"), stall.pid},
        {QStringLiteral("stall"), stall.id},
        {QStringLiteral("phase"), phaseName(stall.phase)},
        {QStringLiteral("ms"), stall.ms},
        {QStringLiteral("cpuMs"), stall.cpuMs},
        {QStringLiteral("queuedMs"), stall.queuedMs},
        {QStringLiteral("displayQueuedMs"), stall.displayQueuedMs},
        {QStringLiteral("ended"), stall.ended},
        {QStringLiteral("event"), stall.delivery.event},
        {QStringLiteral("receiver"), stall.delivery.receiver},
        {QStringLiteral("name"), stall.delivery.name},
        {QStringLiteral("parent"), stall.delivery.parent},
        {QStringLiteral("parentName"), stall.delivery.parentName},
        {QStringLiteral("depth"), stall.delivery.depth},
        {QStringLiteral("wait"), stall.wait},
        {QStringLiteral("waitDetail"), stall.waitDetail},
        {QStringLiteral("waitLooks"), stall.waitLooks},
        {QStringLiteral("looks"), stall.looks},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Stall> parse(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<Phase> phase = phaseNamed(object.value(QStringLiteral("phase")).toString());
    // merged needs the number to match records and the length to rank them, so a line without
    // either as a JSON number is refused, as is one with an unknown phase; other absent fields
    // read as 0, false or empty.
    if (!phase || !object.value(QStringLiteral("ms")).isDouble() || !object.value(QStringLiteral("stall")).isDouble())
        return std::nullopt;
    Stall stall;
    stall.pid = object.value(QStringLiteral("pid")).toInteger();
    stall.id = object.value(QStringLiteral("stall")).toInt();
    stall.phase = *phase;
    stall.ms = object.value(QStringLiteral("ms")).toInteger();
    stall.cpuMs = object.value(QStringLiteral("cpuMs")).toInteger();
    stall.queuedMs = object.value(QStringLiteral("queuedMs")).toInteger();
    stall.displayQueuedMs = object.value(QStringLiteral("displayQueuedMs")).toInteger();
    stall.ended = object.value(QStringLiteral("ended")).toBool();
    stall.delivery.event = object.value(QStringLiteral("event")).toString();
    stall.delivery.receiver = object.value(QStringLiteral("receiver")).toString();
    stall.delivery.name = object.value(QStringLiteral("name")).toString();
    stall.delivery.parent = object.value(QStringLiteral("parent")).toString();
    stall.delivery.parentName = object.value(QStringLiteral("parentName")).toString();
    stall.delivery.depth = object.value(QStringLiteral("depth")).toInt();
    stall.wait = object.value(QStringLiteral("wait")).toString();
    stall.waitDetail = object.value(QStringLiteral("waitDetail")).toString();
    stall.waitLooks = object.value(QStringLiteral("waitLooks")).toInt();
    stall.looks = object.value(QStringLiteral("looks")).toInt();
    return stall;
}

QList<Stall> merged(const QByteArray &contents)
{
    QList<Stall> stalls;
    for (const QByteArray &text : contents.split('\n')) {
        const std::optional<Stall> record = parse(text);
        if (!record)
            continue;
        // Stall numbers start again in each process, so the number alone would mix two runs that
        // wrote to one file.
        const auto same = std::find_if(stalls.begin(), stalls.end(), [&](const Stall &known) {
            return known.pid == record->pid && known.id == record->id;
        });
        if (same == stalls.end()) {
            stalls.append(*record);
            continue;
        }
        // Taken before the record is replaced, which would overwrite the flag. Records of 1000 and
        // 2000 ms still going on and one of 2300 ms that ended become one ended stall of 2300 ms;
        // a shorter record changes nothing but this flag.
        const bool ended = same->ended || record->ended;
        // At equal length the later record wins, with its delivery and looks.
        if (record->ms >= same->ms)
            *same = *record;
        same->ended = ended;
    }
    return stalls;
}

qint64 ownMs(const Stall &stall)
{
    // Looks that found the thread working, though it neither ran nor waited
    // for a processor most of the stall, missed where it slept: on a busy
    // machine the looks come late, mostly just after the display's answer woke
    // it. Only a wait named as another (disk, bus, a lock) keeps it all.
    const bool onDisplay = stall.wait == QLatin1String("display") || stall.wait == QLatin1String("working");
    const qint64 displayQueued = onDisplay ? stall.displayQueuedMs : 0;
    // A 600 ms stall on the display with 40 ms of processor time, 100 ms queued and 300 ms of
    // display queueing comes to 200 ms; the same stall waiting on disk comes to 500 ms. The two
    // queue times may overlap, so the difference can fall very low, even below 0; the processor
    // time is the floor.
    return std::max(stall.cpuMs, stall.ms - stall.queuedMs - displayQueued);
}

bool counts(const Stall &stall)
{
    // Strictly longer: 250 ms of its own still passes, 251 ms does not.
    return stall.phase == Phase::Running && ownMs(stall) > failThresholdMs;
}

std::optional<Stall> longestRunning(const QList<Stall> &stalls)
{
    std::optional<Stall> longest;
    // Ranks by the whole length, not by ownMs, so the stall returned may be one that counts lets
    // pass. Of equal lengths the first stays.
    for (const Stall &stall : stalls)
        if (stall.phase == Phase::Running && (!longest || stall.ms > longest->ms))
            longest = stall;
    return longest;
}

QString describe(const Stall &stall)
{
    QString text = QStringLiteral("%1 ms (cpu %2 ms").arg(stall.ms).arg(stall.cpuMs);
    if (stall.queuedMs > 0)
        text += QStringLiteral(", %1 ms waiting for a processor").arg(stall.queuedMs);
    if (stall.displayQueuedMs > 0)
        text += QStringLiteral(", the display server %1 ms").arg(stall.displayQueuedMs);
    text += QLatin1Char(')');
    if (!stall.ended)
        text += QStringLiteral(", still going on,");
    const Delivery &d = stall.delivery;
    if (d.event.isEmpty()) {
        text += QStringLiteral(" outside any event delivery");
    } else {
        // Both texts go into one arg call, so a "%1" inside an object name is not taken for a
        // place to fill.
        text += QStringLiteral(" delivering %1 to %2").arg(d.event, quoted(d.receiver, d.name));
        if (!d.parent.isEmpty())
            text += QStringLiteral(" (child of %1)").arg(quoted(d.parent, d.parentName));
        if (d.depth > 1)
            text += QStringLiteral(" at depth %1").arg(d.depth);
    }
    if (!stall.wait.isEmpty())
        text += QStringLiteral(", waiting on %1: %2 (%3 of %4 looks)")
                    .arg(stall.wait, stall.waitDetail)
                    .arg(stall.waitLooks)
                    .arg(stall.looks);
    if (stall.phase != Phase::Running)
        text += QStringLiteral(" [%1]").arg(phaseName(stall.phase));
    return text;
}

} // namespace ferrick::core::MainThreadStalls
