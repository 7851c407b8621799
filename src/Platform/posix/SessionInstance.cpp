/*
 * Lets one process at a time lead in a data folder and gives later ones a way to call it to the
 * front. claim() takes an flock on a file in the folder; the winner also binds a datagram socket
 * at a ChannelAddress, and a loser sends a fixed text to that same address with
 * askToComeForward(). On the winner's side onComeForward() attaches a notifier to the socket,
 * which runs takeRequests() and from there the handler. The lock alone decides the role, so a
 * failed channel leaves the winner in place with a problem text.
 */
#include "Platform/SessionInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ferrick::platform {

namespace {

// The whole message. Both sides leave out the closing zero, so 12 bytes travel.
constexpr char comeForward[] = "come forward";

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// The channel's address in the abstract namespace (nothing on disk to go
/// stale after a crash): this user and a digest of the folder's real path, so
/// copies that keep their data apart never meet.
struct ChannelAddress {
    sockaddr_un address{};
    socklen_t length = 0;

    explicit ChannelAddress(const QString &folder)
    {
        // canonicalFilePath() is empty for a folder that does not exist; the cleaned path then
        // takes its place.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        const QByteArray digest =
            QCryptographicHash::hash(QFile::encodeName(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical),
                                     QCryptographicHash::Sha256)
                .toHex()
                .left(32);
        // The prefix of 21 bytes, a user id of at most 10 digits, a dot and 32 hex digits make 64,
        // which with the leading zero fits the 108 bytes of sun_path.
        const QByteArray name = "app.ferrick.instance." + QByteArray::number(qulonglong(::getuid())) + '.' + digest;
        address.sun_family = AF_UNIX;
        // sun_path[0] stays 0: an abstract name.
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        // Each byte within the length is part of an abstract name, so the length stops at the last
        // character; counting the zero padding would give a different address.
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    }
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&address); }
};

} // namespace

std::unique_ptr<SessionInstance> SessionInstance::claim(const QString &folder)
{
    std::unique_ptr<SessionInstance> instance(new SessionInstance);
    instance->m_folder = folder;
    const QString path = folder + QStringLiteral("/instance.lock");
    // Non-blocking: a named pipe put there does not hold the start up.
    const int lock = ::open(QFile::encodeName(path).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (lock < 0) {
        instance->m_problem = QStringLiteral("cannot open %1: %2").arg(path, systemError(errno));
        return instance;
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(lock);
        // Another open of the file holds the lock: an ordinary second start, not a problem to
        // report.
        if (error == EWOULDBLOCK) {
            instance->m_role = Role::Other;
        } else {
            instance->m_problem = QStringLiteral("cannot lock %1: %2").arg(path, systemError(error));
        }
        return instance;
    }
    // Close-on-exec: a program started later never holds the lock for us.
    instance->m_lock = lock;
    instance->m_role = Role::Only;

    const int channel = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    const ChannelAddress address(folder);
    // Credentials are switched on before bind(), so that no request arrives without them. A
    // failure here keeps the lock and the role.
    if (channel < 0 || ::setsockopt(channel, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0
        || ::bind(channel, address.get(), address.length) != 0) {
        instance->m_problem = QStringLiteral("no hand-over channel: %1").arg(systemError(errno));
        if (channel >= 0)
            ::close(channel);
        return instance;
    }
    instance->m_channel = channel;
    return instance;
}

SessionInstance::~SessionInstance()
{
    // The notifier goes before its descriptor is closed, or it would watch a closed or reused
    // number. Closing the lock file gives up the flock.
    delete m_notifier.data();
    if (m_channel >= 0)
        ::close(m_channel);
    if (m_lock >= 0)
        ::close(m_lock);
}

bool SessionInstance::askToComeForward() const
{
    const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sender < 0)
        return false;
    const ChannelAddress address(m_folder);
    const ssize_t sent = ::sendto(sender, comeForward, sizeof comeForward - 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                                  address.get(), address.length);
    ::close(sender);
    // True means the whole text was queued at the holder's socket, not that its handler ran. With
    // no socket bound there, sendto() fails.
    return sent == ssize_t(sizeof comeForward - 1);
}

void SessionInstance::onComeForward(QObject *context, std::function<void()> handler)
{
    if (m_channel < 0)
        return;
    m_handler = std::move(handler);
    delete m_notifier.data();
    m_notifier = new QSocketNotifier(qintptr(m_channel), QSocketNotifier::Read, context);
    QObject::connect(m_notifier.data(), &QSocketNotifier::activated, m_notifier.data(), [this] { takeRequests(); });
}

void SessionInstance::takeRequests()
{
    // Several waiting requests end in one call of the handler, made after the socket is drained.
    bool asked = false;
    for (;;) {
        char payload[64];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec vector{payload, sizeof payload};
        // Rebuilt on each pass, because recvmsg() overwrites msg_controllen and msg_flags.
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received = ::recvmsg(m_channel, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            break; // EAGAIN: every waiting request is read
        }
        // Only this user's processes may bring the program forward.
        bool fromThisUser = false;
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS
                && header->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
                fromThisUser = credentials.uid == ::getuid();
            }
        }
        // A datagram over 64 bytes is cut and marked MSG_TRUNC; a shorter one must equal the 12
        // bytes exactly.
        if (fromThisUser && !(message.msg_flags & MSG_TRUNC)
            && QByteArray(payload, int(received)) == QByteArray(comeForward))
            asked = true;
    }
    if (asked && m_handler)
        m_handler();
}

} // namespace ferrick::platform
