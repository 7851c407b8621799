/*
 * Runs real child processes, mostly small /bin/sh scripts, and checks how they start, exchange
 * data, end and get cleaned up. shell() starts a script and feeds its output to an
 * OutputCollector, which the tests use to wait until the script has reached a known point before
 * they write or send a signal. Several tests repeat their checks with different options, because
 * the options select between posix_spawn and a vfork start that must behave alike. The scripts'
 * long sleeps outlast the waiting limit, so a child that ends in time was ended by the code under
 * test.
 */
#include "Platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace ferrick::platform;

namespace {

// An upper limit for waits that normally end much sooner; it is there so that a hang becomes a
// failure and a slow machine does not.
constexpr double generousSeconds = 30.0;

/// Collects a child's standard output and lets a test wait for it.
class OutputCollector
{
public:
    ChildProcess::OutputHandler handler()
    {
        // The handler keeps a plain pointer to the collector, so the collector has to live as long
        // as chunks can arrive. The lock is needed because chunks may come in on another thread
        // while the test waits.
        return [this](const QByteArray &chunk) {
            std::lock_guard lock(m_mutex);
            // An empty chunk marks the end of the output. It is counted, not just flagged, so a
            // test can check that the end is reported once.
            if (chunk.isEmpty())
                ++m_ends;
            m_text += chunk;
            m_changed.notify_all();
        };
    }

    bool waitFor(const QByteArray &fragment)
    {
        std::unique_lock lock(m_mutex);
        // The search covers all text so far, so a fragment split over two chunks is found, and so
        // is one that came before the wait began.
        return m_changed.wait_for(lock, std::chrono::duration<double>(generousSeconds),
                                  [&] { return m_text.contains(fragment); });
    }

    bool waitForEnd()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::duration<double>(generousSeconds), [&] { return m_ends > 0; });
    }

    QByteArray text() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    int ends() const
    {
        std::lock_guard lock(m_mutex);
        return m_ends;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_text;
    int m_ends = 0;
};

std::unique_ptr<ChildProcess> shell(const QString &script, OutputCollector *output = nullptr,
                                    ChildProcess::Options options = {})
{
    options.executable = QStringLiteral("/bin/sh");
    // The script runs as the child itself, so $$ in it is the child's pid, and a final exec keeps
    // that pid for the program that replaces the shell.
    options.arguments = {QStringLiteral("-c"), script};
    auto child = ChildProcess::start(options, output ? output->handler() : ChildProcess::OutputHandler());
    EXPECT_NE(child, nullptr);
    return child;
}

// One way for a script to end, with the status, the standard error text and the wording expected
// for it.
struct EndCase {
    const char *name;
    const char *script;
    ChildExitStatus expected;
    QByteArray errorTail;
    QString description;
};

/// Test names and failure messages show the row's name.
void PrintTo(const EndCase &row, std::ostream *out) { *out << row.name; }

class ChildProcessEnding : public ::testing::TestWithParam<EndCase>
{
};

} // namespace

TEST_P(ChildProcessEnding, ReportsHowTheChildEndedAndItsErrorTail)
{
    const EndCase &row = GetParam();
    OutputCollector output;
    auto child = shell(QString::fromUtf8(row.script), &output);
    // The exit has to come first: the status is dereferenced below and exists once the child has
    // ended.
    ASSERT_TRUE(child->waitForExit(generousSeconds));
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->exitStatus(), row.expected);
    EXPECT_EQ(child->exitStatus()->description(), row.description);
    ASSERT_TRUE(output.waitForEnd());
    // Once the child has ended, the tail waits for standard error's last bytes.
    EXPECT_EQ(child->errorTail(), row.errorTail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildProcessEnding,
    ::testing::Values(
        EndCase {"CleanExit", "exit 0", {ChildExitStatus::Kind::Exited, 0}, {}, "exit 0"},
        EndCase {"UsageExit", "echo 'usage: x' >&2; exit 64", {ChildExitStatus::Kind::Exited, 64}, "usage: x\n",
                 "exit 64"},
        EndCase {"KilledBySignal", "echo dying >&2; kill -9 $$", {ChildExitStatus::Kind::Signaled, 9}, "dying\n",
                 "killed by signal 9"},
        EndCase {"TerminatedBySignal", "kill -15 $$", {ChildExitStatus::Kind::Signaled, 15}, {},
                 "killed by signal 15"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ChildProcess, StartOfAMissingProgramFailsWithAReason)
{
    QString error;
    ChildProcess::Options options;
    options.executable = QStringLiteral("/nonexistent/program");
    EXPECT_EQ(ChildProcess::start(options, {}, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));

    // This option takes the vfork start, where the failed exec happens in the child and its reason
    // still has to reach the caller.
    options.killWhenParentDies = true;
    error.clear();
    EXPECT_EQ(ChildProcess::start(options, {}, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
}

TEST(ChildProcess, KeepsOnlyTheLastBytesOfStandardError)
{
    ChildProcess::Options options;
    options.errorTailBytes = 100;
    OutputCollector output;
    // 2000 'a's, then a recognisable end; the output line tells when it is all written.
    auto child = shell(QStringLiteral("i=0; while [ $i -lt 200 ]; do printf aaaaaaaaaa >&2; i=$((i+1)); done; "
                                      "printf END >&2; exec 2>&-; echo done"),
                       &output, options);
    ASSERT_TRUE(output.waitForEnd());
    ASSERT_TRUE(child->waitForExit(generousSeconds));
    // The script writes 200 times 10 bytes and then END, 2003 in all. The last 100 are 97 times a
    // and the three letters.
    EXPECT_EQ(child->errorTail(), QByteArray(97, 'a') + "END");
}

TEST(ChildProcess, WritesReachTheChildAndOutputEndsOnce)
{
    OutputCollector output;
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/cat");
    auto child = ChildProcess::start(options, output.handler());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->write("hello\n", generousSeconds), ChildProcess::WriteResult::Written);
    // cat sends back what it reads, so seeing the line proves the write arrived while the input
    // was still open.
    ASSERT_TRUE(output.waitFor("hello\n"));
    // Closing the input gives cat its end of file, which makes it exit with 0 by itself.
    child->closeInput();
    ASSERT_TRUE(output.waitForEnd());
    ASSERT_TRUE(child->waitForExit(generousSeconds));
    EXPECT_EQ(child->exitStatus(), (ChildExitStatus {ChildExitStatus::Kind::Exited, 0}));
    EXPECT_EQ(output.ends(), 1);
    // The input is closed and the child has ended; the ended child decides the result.
    EXPECT_EQ(child->write("late", 1.0), ChildProcess::WriteResult::NotRunning);
}

TEST(ChildProcess, WriteToAClosedInputFailsWithoutEndingUs)
{
    OutputCollector output;
    // The child closes its standard input and stays alive until it is signalled.
    auto child = shell(QStringLiteral("exec 0<&-; echo closed; exec sleep 60"), &output);
    // The wait matters: before the child closes its end, 1000 bytes would fit into the pipe and
    // the write would succeed.
    ASSERT_TRUE(output.waitFor("closed"));
    // Without SIGPIPE ignored this write would end the test process.
    EXPECT_EQ(child->write(QByteArray(1000, 'x'), generousSeconds), ChildProcess::WriteResult::Broken);
    EXPECT_TRUE(child->isRunning());
    child->terminate(generousSeconds);
    ASSERT_TRUE(child->waitForExit(generousSeconds));
}

TEST(ChildProcess, WriteToAFullPipeGivesUpAtItsDeadline)
{
    auto child = shell(QStringLiteral("exec sleep 60")); // never reads
    const auto before = std::chrono::steady_clock::now();
    // 4 MiB is far more than a pipe holds by default, so the write blocks after filling it and has
    // to give up after 0.3 seconds.
    EXPECT_EQ(child->write(QByteArray(4 << 20, 'x'), 0.3), ChildProcess::WriteResult::TimedOut);
    // Just the lower bound is checked, with 50 ms of slack, so a busy machine that takes longer
    // does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    child->terminate(generousSeconds);
    ASSERT_TRUE(child->waitForExit(generousSeconds));
}

TEST(ChildProcess, CloseInputDuringABlockedWriteStopsIt)
{
    auto child = shell(QStringLiteral("exec sleep 60"));
    std::thread closer;
    ChildProcess::WriteResult result {};
    // Its limit of 60 seconds keeps the deadline from being what ends the write; TimedOut is not
    // among the accepted results.
    std::thread writer([&] { result = child->write(QByteArray(4 << 20, 'x'), 60.0); });
    // The write fills the pipe and waits; closing must not hand the descriptor
    // to anyone while it is in use, and must end the write.
    closer = std::thread([&] { child->closeInput(); });
    closer.join();
    // Joining the writer before reading result makes the unlocked variable safe to read from this
    // thread.
    writer.join();
    // Nothing makes the closer wait until the write blocks, so the close may come before, during
    // or after the filling of the pipe, and more than one result is accepted.
    EXPECT_TRUE(result == ChildProcess::WriteResult::InputClosed || result == ChildProcess::WriteResult::Written
                || result == ChildProcess::WriteResult::Broken)
        << int(result);
    // The child is still running, so the closed input is the reason reported here, unlike in the
    // test with cat.
    EXPECT_EQ(child->write("more", 1.0), ChildProcess::WriteResult::InputClosed);
    child->terminate(generousSeconds);
    ASSERT_TRUE(child->waitForExit(generousSeconds));
}

TEST(ChildProcess, ChildInheritsNoOtherDescriptorAndDefaultSignals)
{
    // A descriptor without O_CLOEXEC, as a careless library might leave one.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are the standard streams, which the child has in any case, so a lower number
    // would prove nothing.
    ASSERT_GE(leaked, 3);
    ChildProcess::ignoreBrokenPipeSignal();
    // The vfork start blocks every signal around the call: neither the child
    // nor the starting thread may keep that mask.
    sigset_t usr1;
    ::sigemptyset(&usr1);
    ::sigaddset(&usr1, SIGUSR1);
    // Holds the mask from before SIGUSR1 was blocked, so that the end of the test can put it back
    // for the tests that follow.
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &usr1, &before);
    // posix_spawn; vfork for the parent-death signal; vfork for the priority.
    for (const auto &[killWhenParentDies, lowPriority] : {std::pair{false, false}, {true, false}, {false, true}}) {
        SCOPED_TRACE(killWhenParentDies ? "parent-death signal" : lowPriority ? "low priority" : "posix_spawn");
        OutputCollector output;
        ChildProcess::Options options;
        options.killWhenParentDies = killWhenParentDies;
        options.lowPriority = lowPriority;
        // The masks are read by the shell's own process, through exec: a
        // child it forked to read them could catch it in the moment it blocks
        // every signal around that fork.
        auto child = shell(QStringLiteral("[ -e /proc/$$/fd/%1 ] && echo leaked || echo clean; "
                                          "exec grep -E 'SigIgn|SigBlk' /proc/self/status")
                               .arg(leaked),
                           &output, options);
        ASSERT_TRUE(output.waitForEnd());
        EXPECT_TRUE(output.text().startsWith("clean\n")) << output.text().constData();
        const auto mask = [&output](const char *field) -> std::optional<qulonglong> {
            const qsizetype at = output.text().indexOf(field);
            bool ok = false;
            // The field passed in is eight characters long with its colon and tab, and the mask
            // follows as 16 hexadecimal digits. A missing field or unreadable digits give nullopt,
            // not a mask of zero that would look like a pass.
            const qulonglong bits = at < 0 ? 0 : output.text().mid(at + 8, 16).toULongLong(&ok, 16);
            return ok ? std::optional(bits) : std::nullopt;
        };
        // SIGPIPE is ignored here but must be back to its default there.
        const auto ignored = mask("SigIgn:\t");
        ASSERT_TRUE(ignored) << output.text().constData();
        // Signal n is bit n-1 of the mask, so SIGPIPE, 13 on Linux, is bit 12 or 0x1000.
        EXPECT_EQ(*ignored & (1ULL << (SIGPIPE - 1)), 0U) << output.text().constData();
        // SIGUSR1 is blocked on this thread but not in the child.
        EXPECT_EQ(mask("SigBlk:\t"), std::optional<qulonglong>(0)) << output.text().constData();
        sigset_t now;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
        // SIGUSR1 must still be blocked and SIGTERM must not be: restoring means the caller's own
        // mask, neither an empty one nor a full one.
        EXPECT_TRUE(::sigismember(&now, SIGUSR1));
        EXPECT_FALSE(::sigismember(&now, SIGTERM)) << "the starting thread's mask is back as it was";
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(leaked);
}

TEST(ChildProcess, LowPriorityChildRunsAtTheLowestNiceValue)
{
    // The run without the option shows that a child otherwise inherits our nice value, so the 19
    // in the other run comes from the option.
    for (const bool lowPriority : {false, true}) {
        OutputCollector output;
        ChildProcess::Options options;
        options.lowPriority = lowPriority;
        // The nineteenth field of stat; the shell's name has no space in it.
        auto child = shell(QStringLiteral("cut -d ' ' -f 19 /proc/$$/stat"), &output, options);
        ASSERT_TRUE(output.waitForEnd());
        const int ours = ::getpriority(PRIO_PROCESS, 0);
        EXPECT_EQ(output.text().trimmed().toInt(), lowPriority ? 19 : ours) << output.text().constData();
    }
}

TEST(ChildProcess, TerminateEndsAChildThatIgnoresSigtermWithSigkill)
{
    OutputCollector output;
    // An ignored signal stays ignored through exec, so sleep ignores SIGTERM too. The script
    // prints ready after setting the trap, so the signal cannot arrive too early.
    auto child = shell(QStringLiteral("trap '' TERM; echo ready; exec sleep 60"), &output);
    ASSERT_TRUE(output.waitFor("ready"));
    // SIGTERM has no effect, so SIGKILL has to follow once the 0.2 seconds of grace are over.
    child->terminate(0.2);
    ASSERT_TRUE(child->waitForExit(generousSeconds));
    EXPECT_EQ(child->exitStatus(), (ChildExitStatus {ChildExitStatus::Kind::Signaled, SIGKILL}));
    child->terminate(); // a second call finds it ended and does nothing
}

TEST(ChildProcess, PendingKillIsCarriedOutAfterTheObjectIsGone)
{
    OutputCollector output;
    auto child = shell(QStringLiteral("trap '' TERM; echo ready; exec sleep 60"), &output);
    ASSERT_TRUE(output.waitFor("ready"));
    // The pid is taken now because the object that knows it is destroyed below.
    const pid_t pid = child->pid();
    child->terminate(0.2);
    // Destroys the object within the grace period, while the SIGKILL is still due.
    child.reset();
    // Reaped by the process-wide reaper: no zombie is left in /proc.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(generousSeconds);
    // A zombie keeps its /proc entry, so the entry goes away after the child has been both killed
    // and reaped. The sleep would last 60 seconds, longer than this loop waits.
    while (QFile::exists(QStringLiteral("/proc/%1").arg(pid)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
}

TEST(ChildProcess, LateSignalNeverReachesAReusedProcessId)
{
    auto first = shell(QStringLiteral("exit 0"));
    ASSERT_TRUE(first->waitForExit(generousSeconds));
    EXPECT_FALSE(first->sendSignal(SIGKILL));
    first->terminate(); // nothing to do: already ended

    // Ask the kernel to hand the same pid to the next process (root only).
    QFile lastPid(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    if (!lastPid.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "cannot steer pid allocation here; the reaped-child check above still ran";
    // The kernel gives out the number after the last one used. If the first child was 4242,
    // writing 4241 makes 4242 the next pid.
    lastPid.write(QByteArray::number(first->pid() - 1));
    lastPid.close();
    OutputCollector output;
    auto second = shell(QStringLiteral("echo up; exec sleep 60"), &output);
    ASSERT_TRUE(output.waitFor("up"));
    if (second->pid() != first->pid())
        GTEST_SKIP() << "another process took the pid first";
    // The number is in use again, by the second child. The first object has to go by its own
    // record of the exit, since asking the kernel about the pid would find a live process.
    EXPECT_FALSE(first->sendSignal(SIGKILL));
    first->terminate();
    EXPECT_TRUE(second->isRunning());
    second->terminate(generousSeconds);
    ASSERT_TRUE(second->waitForExit(generousSeconds));
    // SIGTERM shows that the second child ended by its own terminate() and not by the SIGKILL
    // tried through the first object.
    EXPECT_EQ(second->exitStatus(), (ChildExitStatus {ChildExitStatus::Kind::Signaled, SIGTERM}));
}

TEST(ChildProcess, ParentDeathSignalFollowsTheStartingThread)
{
    std::unique_ptr<ChildProcess> child;
    OutputCollector output;
    std::thread starter([&] {
        ChildProcess::Options options;
        options.killWhenParentDies = true;
        child = shell(QStringLiteral("echo up; exec sleep 60"), &output, options);
    });
    // Linux ties the parent-death signal to the thread that started the child, so the end of this
    // thread kills the child although the process lives on. Code that uses the option has to start
    // the child from a thread that outlasts it.
    starter.join();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->waitForExit(generousSeconds));
    EXPECT_EQ(child->exitStatus(), (ChildExitStatus {ChildExitStatus::Kind::Signaled, SIGKILL}));
}

TEST(ChildProcess, OwnProcessGroupEndsWhatTheChildStartedToo)
{
    // Both ways of starting: posix_spawn, and vfork/exec for the parent-death signal.
    for (const bool killWhenParentDies : {false, true}) {
        SCOPED_TRACE(killWhenParentDies ? "vfork/exec" : "posix_spawn");
        ChildProcess::Options options;
        options.ownProcessGroup = true;
        options.killWhenParentDies = killWhenParentDies;
        OutputCollector output;
        // The background sleeps send their output to /dev/null so they do not hold the child's
        // output pipe open. $! prints the pid of each.
        auto child = shell(QStringLiteral("sleep 60 >/dev/null 2>&1 & echo \"plain $!\"; "
                                          "(trap '' TERM; exec sleep 60) >/dev/null 2>&1 & echo \"stubborn $!\"; "
                                          "echo ready; exec sleep 60"),
                           &output, options);
        ASSERT_TRUE(output.waitFor("ready"));
        // The text becomes "plain N stubborn M ready", so the pids are words 1 and 3.
        const QList<QByteArray> words = output.text().simplified().split(' ');
        ASSERT_GE(words.size(), 4);
        const pid_t plain = pid_t(words.at(1).toInt());
        const pid_t stubborn = pid_t(words.at(3).toInt());
        // The child leads its own group, so the group's id is the child's pid and its background
        // processes belong to it.
        EXPECT_EQ(::getpgid(plain), child->pid());

        child->endGroup(0.1); // does nothing while the child runs
        EXPECT_TRUE(child->isRunning());
        EXPECT_TRUE(child->sendSignal(SIGTERM)); // reaches the whole group
        ASSERT_TRUE(child->waitForExit(generousSeconds));
        EXPECT_EQ(child->exitStatus(), (ChildExitStatus {ChildExitStatus::Kind::Signaled, SIGTERM}));
        EXPECT_FALSE(child->sendSignal(SIGTERM)) << "nothing is sent once the child has been reaped";

        // The child is already reaped here, but its group lives on as long as a member does, so
        // the stubborn sleep can still be reached.
        child->endGroup(0.2); // what ignored SIGTERM gets SIGKILL after the grace
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(generousSeconds);
        // Signal 0 sends nothing and just tests whether the pid exists. The orphans are reaped by
        // another process, and a zombie still counts as existing, so the loop gives that some
        // time.
        while ((::kill(plain, 0) == 0 || ::kill(stubborn, 0) == 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_NE(::kill(plain, 0), 0) << "plain " << plain << " outlived its group";
        EXPECT_NE(::kill(stubborn, 0), 0) << "stubborn " << stubborn << " outlived its group";
    }
}
