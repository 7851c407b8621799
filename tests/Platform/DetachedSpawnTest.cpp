#include "Platform/DetachedSpawn.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace ferrick::platform;

namespace {

/// Runs a shell snippet detached and returns what it wrote to "out" once it ended.
QString runDetached(const QString &snippet, int standardInput = -1)
{
    QTemporaryDir folder;
    DetachedSpawn::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"), snippet, QStringLiteral("sh"), folder.path() + QStringLiteral("/out")};
    options.standardInput = standardInput;
    const pid_t pid = DetachedSpawn::start(options);
    EXPECT_GT(pid, 0);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    QFile out(folder.path() + QStringLiteral("/out"));
    out.open(QIODevice::ReadOnly);
    return QString::fromUtf8(out.readAll()).trimmed();
}

TEST(DetachedSpawn, RunsInASessionOfItsOwnWithDefaultSignals)
{
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    // Field 6 of /proc/self/stat is the session id; $$ is the shell's own pid.
    const QString result = runDetached(QStringLiteral(
        "set -- \"$1\" $(cat /proc/$$/stat | sed 's/.*) //'); printf '%s %s %s\\n' \"$$\" \"$5\" "
        "\"$(grep SigIgn /proc/$$/status | awk '{print $2}')\" >\"$1\""));
    std::signal(SIGPIPE, previous);
    const QStringList fields = result.split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 3) << qPrintable(result);
    EXPECT_EQ(fields[0], fields[1]) << "the child leads its own session";
    EXPECT_EQ(fields[2].toULongLong(nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE not ignored in the child";
}

TEST(DetachedSpawn, GivesTheChildOnlyTheStandardDescriptors)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0); // not close-on-exec: must still not leak
    ::write(pipeEnds[1], "hello\n", 6);
    ::close(pipeEnds[1]);
    const QString result = runDetached(QStringLiteral("read line; printf '%s %s\\n' \"$line\" \"$(ls /proc/$$/fd | wc -l)\" >\"$1\""),
                                       pipeEnds[0]);
    ::close(pipeEnds[0]);
    // 0, 1, 2 plus the descriptor ls itself holds open on the folder is not counted
    // for $$; the command substitution's pipe is the shell's fd 1 at that moment.
    EXPECT_TRUE(result.startsWith(QStringLiteral("hello "))) << qPrintable(result);
    EXPECT_LE(result.section(QLatin1Char(' '), 1).toInt(), 4) << qPrintable(result);
}

TEST(DetachedSpawn, ReportsAMissingProgram)
{
    QString error;
    DetachedSpawn::Options options;
    options.executable = QStringLiteral("/nonexistent/program");
    EXPECT_EQ(DetachedSpawn::start(options, &error), -1);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
