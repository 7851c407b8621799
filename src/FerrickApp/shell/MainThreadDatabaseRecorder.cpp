/*
 * Turns the calls of a per-thread database hook into lines of a log file. arm() registers a
 * callback that leads to record(), which shortens the path and the statement, adds the delivery
 * under way and drops a use it has seen before. Only a new use pays for the stack walk and the
 * write. The file is opened by the first new use and stays open until destruction; disarm() keeps
 * it and the set of seen uses, so arming again repeats nothing.
 */
#include "FerrickApp/shell/MainThreadDatabaseRecorder.h"

#include "FerrickApp/shell/MainThreadDeliveries.h"

#include "FerrickCore/MainThreadDatabaseUses.h"
#include "Platform/Logger.h"
#include "Platform/database/MainThreadDatabaseUse.h"

#include <QFile>

#include <array>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace ferrick::app {

namespace {

namespace uses = core::MainThreadDatabaseUses;
namespace hook = platform::MainThreadDatabaseUse;

const platform::Logger &recorderLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("app.mainthreaddatabase"));
    return logger;
}

/// The calling frames, innermost first, from the recorder's caller on:
/// "<object file>+0x<offset>", which addr2line turns into a function.
QStringList callingFrames()
{
    // Frames 0 and 1 are this function and record(), provided neither is inlined. A helper added
    // between them would need a higher number. With 32 addresses at most, up to 30 frames remain.
    constexpr int ownFrames = 2;
    std::array<void *, 32> addresses{};
    const int count = ::backtrace(addresses.data(), int(addresses.size()));
    QStringList frames;
    for (int i = ownFrames; i < count; ++i) {
        Dl_info info{};
        // An address in no known object has no base to subtract, so it is written whole after "?".
        if (::dladdr(addresses[size_t(i)], &info) == 0 || !info.dli_fname) {
            frames.append(QStringLiteral("?+0x%1").arg(quintptr(addresses[size_t(i)]), 0, 16));
            continue;
        }
        // A return address points past its call: one back names the call's line.
        const quintptr offset = quintptr(addresses[size_t(i)]) - quintptr(info.dli_fbase) - 1;
        // With an object loaded at 0x1000, the return address 0x1235 gives "+0x234".
        frames.append(QStringLiteral("%1+0x%2").arg(QString::fromLocal8Bit(info.dli_fname)).arg(offset, 0, 16));
    }
    return frames;
}

} // namespace

MainThreadDatabaseRecorder::MainThreadDatabaseRecorder(QString path, const MainThreadDeliveries *deliveries)
    : m_path(std::move(path))
    , m_deliveries(deliveries)
{
}

MainThreadDatabaseRecorder::~MainThreadDatabaseRecorder()
{
    // The hook's callback holds this object's pointer, so it has to go before the descriptor and
    // the members do.
    disarm();
    if (m_fd >= 0)
        ::close(m_fd);
}

void MainThreadDatabaseRecorder::arm()
{
    if (m_armed)
        return;
    m_armed = true;
    hook::watchThisThread([this](hook::Kind kind, const QString &databasePath, const QString &sql) {
        record(int(kind), databasePath, sql);
    });
}

void MainThreadDatabaseRecorder::disarm()
{
    if (!m_armed)
        return;
    m_armed = false;
    hook::stopWatching();
}

void MainThreadDatabaseRecorder::record(int kind, const QString &databasePath, const QString &sql)
{
    uses::Use use;
    use.pid = ::getpid();
    switch (hook::Kind(kind)) {
    case hook::Kind::Open:
        use.kind = uses::Kind::Open;
        break;
    case hook::Kind::Statement:
        use.kind = uses::Kind::Statement;
        break;
    case hook::Kind::Close:
        use.kind = uses::Kind::Close;
        break;
    }
    use.database = uses::databaseName(databasePath);
    use.statement = uses::firstWords(sql);
    if (m_deliveries)
        use.delivery = m_deliveries->current();
    // The strings go into one arg() call, which fills all places in a single pass; chained calls
    // would take a "%4" inside a statement for a place to fill. The delivery's parent and depth
    // are not in the key, so uses that differ only there are written once.
    const QString key = QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                            .arg(kind)
                            .arg(use.database, use.statement, use.delivery.event, use.delivery.receiver,
                                 use.delivery.name);
    if (m_written.contains(key))
        return;
    // Marked before the write, so a use that could not be written is not tried again. After a
    // failed open m_fd stays negative, and the next new use tries to open the file again.
    m_written.insert(key);
    use.frames = callingFrames();
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            recorderLog().error(QStringLiteral("cannot write the main thread's database work to %1").arg(m_path));
            return;
        }
    }
    // One write per record: with O_APPEND, lines of several processes never interleave.
    const QByteArray text = uses::line(use);
    if (::write(m_fd, text.constData(), size_t(text.size())) != text.size())
        recorderLog().error(QStringLiteral("a record of the main thread's database work was not written whole"));
}

} // namespace ferrick::app
