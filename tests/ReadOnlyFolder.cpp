/*
 * Makes a folder unwritable for the running case, by a route chosen from the effective user id.
 * Without root it drops the write permission in place; as root it runs the same case again through
 * unshare, and that child, which finds the marker variable set, mounts the folder read-only. The
 * constructor settles the outcome in m_state, and the destructor undoes a lock only where this
 * object holds one.
 */
#include "ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ferrick::testsupport {

namespace {

/// Set in the child's environment: the file the child makes once it reached
/// the folder, so the parent can tell a failed case from a namespace that
/// could not be made.
constexpr const char *childMarker = "ONDREL_TEST_PRIVATE_MOUNTS_MARKER";

QString systemError(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

/// The flags a remount of a bind mount must keep: a user namespace may not
/// clear those of the mount underneath.
unsigned long keptFlags(const QByteArray &path)
{
    // statvfs reports ST_ flags while mount takes MS_ ones, so each is translated: a folder on a
    // nosuid, nodev mount gives MS_NOSUID | MS_NODEV.
    struct statvfs info {};
    if (::statvfs(path.constData(), &info) != 0)
        return 0;
    unsigned long flags = 0;
    if (info.f_flag & ST_NOSUID)
        flags |= MS_NOSUID;
    if (info.f_flag & ST_NODEV)
        flags |= MS_NODEV;
    if (info.f_flag & ST_NOEXEC)
        flags |= MS_NOEXEC;
    if (info.f_flag & ST_NOATIME)
        flags |= MS_NOATIME;
    if (info.f_flag & ST_NODIRATIME)
        flags |= MS_NODIRATIME;
    if (info.f_flag & ST_RELATIME)
        flags |= MS_RELATIME;
    return flags;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(QString path)
    : m_path(std::move(path))
{
    // The child is root in its namespace as well, so without the marker test it would start a
    // child of its own, and so on.
    if (::geteuid() != 0 || qEnvironmentVariableIsSet(childMarker))
        lockHere();
    else
        runInPrivateMounts();
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_state != State::Locked)
        return;
    // MNT_DETACH lets the unmount go through while something still has a file open in the folder.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    else
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void ReadOnlyFolder::lockHere()
{
    const QByteArray path = QFile::encodeName(m_path);
    // Read and execute stay, so the folder can still be listed and entered; only changes to its
    // entries are refused.
    if (::geteuid() != 0) {
        if (!QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner)) {
            m_failure = QStringLiteral("cannot change the permissions of %1").arg(m_path);
            return;
        }
        // The refusal differs by route: a missing permission gives EACCES, a read-only mount
        // EROFS.
        m_refusal = systemError(EACCES);
        m_state = State::Locked;
        return;
    }
    // The child of runInPrivateMounts(), in a mount namespace of its own.
    QFile marker(qEnvironmentVariable(childMarker));
    // Made before the mounts, so that a mount that fails counts as a failed case in the parent and
    // not as a reason to try the next way.
    marker.open(QIODevice::WriteOnly);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        m_failure = QStringLiteral("cannot bind %1: %2").arg(m_path, systemError(errno));
        // Without this failure the macro could skip the case, the child would exit with 0 and the
        // parent would report a pass.
        ADD_FAILURE() << m_failure.toStdString();
        return;
    }
    m_mounted = true;
    // The first bind ignores MS_RDONLY, so read-only takes a second call, which touches this mount
    // alone and not the file system below.
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | keptFlags(path), nullptr) != 0) {
        m_failure = QStringLiteral("cannot make %1 read-only: %2").arg(m_path, systemError(errno));
        ADD_FAILURE() << m_failure.toStdString();
        ::umount2(path.constData(), MNT_DETACH);
        m_mounted = false;
        return;
    }
    m_refusal = systemError(EROFS);
    m_state = State::Locked;
}

void ReadOnlyFolder::runInPrivateMounts()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!test || program.isEmpty()) {
        m_failure = QStringLiteral("no case or program to run again");
        return;
    }
    // Picks the current case alone, parameterised ones too: suite "P/Suite" and name "Works/0"
    // give P/Suite.Works/0.
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QTemporaryDir scratch;
    const QString markerPath = scratch.filePath(QStringLiteral("reached"));
    // A root that may not make mount namespaces of its own (a container) may
    // still make one inside a user namespace of its own.
    const QList<QStringList> ways{{QStringLiteral("--mount")},
                                  {QStringLiteral("--mount"), QStringLiteral("--map-root-user")}};
    for (const QStringList &way : ways) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childMarker), markerPath);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"), QStringList(way) << QStringLiteral("--") << program << filter);
        // The second way needs the same program, so there is no point in going on.
        if (!child.waitForStarted()) {
            m_failure = QStringLiteral("the unshare program does not start: %1").arg(child.errorString());
            return;
        }
        child.closeWriteChannel();
        // A child killed after ten minutes does not end with NormalExit, so it counts as failed
        // once its marker exists.
        if (!child.waitForFinished(10 * 60 * 1000)) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray output = child.readAll();
        if (!QFileInfo::exists(markerPath)) {
            m_failure = QStringLiteral("unshare %1: %2").arg(way.join(QLatin1Char(' ')), QString::fromLocal8Bit(output.trimmed()));
            continue;
        }
        // From here the case has run, passed or not, and must not be tried the other way.
        m_state = State::RanElsewhere;
        const bool passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        if (passed)
            std::cout << "ran in a private mount namespace (unshare " << way.join(QLatin1Char(' ')).toStdString()
                      << ")\n";
        else
            ADD_FAILURE() << "the case failed in a private mount namespace:\n" << output.toStdString();
        return;
    }
}

} // namespace ferrick::testsupport
