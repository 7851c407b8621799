#pragma once

// A named pipe where a file is expected: open(O_RDONLY) on it waits for a
// writer for ever. These helpers let a test show that a reader does not wait,
// and fail (instead of hanging) when it does.

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::platform::testsupport {

/// Makes a named pipe at `path`; false when it cannot.
inline bool makeNamedPipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

/// Runs `reader` on its own thread; true when it returned within `seconds`.
/// When it did not, the pipe at `pipePath` is given a writer that leaves at
/// once, repeatedly, until the reader is released, so a reader stuck in
/// open() or read() ends and the test fails instead of hanging.
inline bool returnsWithoutWaitingOnThePipe(const QString &pipePath, const std::function<void()> &reader,
                                           double seconds = 10)
{
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread thread([&] {
        reader();
        finished.set_value();
    });
    const bool returned = done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(pipePath).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    thread.join();
    return returned;
}

} // namespace ferrick::platform::testsupport
