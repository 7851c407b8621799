// Loads a module through LoadableModule while another thread is inside a
// GLib module load, the module's constructor opening a module through GLib
// too (the case that held the calendar's module load and the spell checker's
// provider load, and with them the main thread, for ever). Arguments: the
// module folder, the opener module's file name, the holder library's path.
// Exits 0 once both loads ended and the module answered; a wrong lock order
// never exits (the test kills it).
#include "Platform/modules/LoadableModule.h"

#include <QFile>
#include <QString>

#include <gmodule.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <variant>

using namespace ferrick::platform;

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        if (::pipe(ends) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
};

void setGate(const char *name, const Pipe &told, const Pipe &waited)
{
    const std::string value = std::to_string(told.write) + "," + std::to_string(waited.read);
    ::setenv(name, value.c_str(), 1);
}

bool readable(int fd, int timeoutMs)
{
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, timeoutMs) == 1;
}

/// Whether the thread waits on a lock (a futex) in the kernel.
bool waitsOnALock(pid_t thread)
{
    QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(thread));
    return wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("futex");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    LoadableModule::setFolderForTesting(QString::fromLocal8Bit(argv[1]));
    const QString opener = QString::fromLocal8Bit(argv[2]);
    const QByteArray holderPath(argv[3]);

    Pipe holderIn, holderGo, openerIn, openerGo;
    setGate("ONDREL_TEST_HOLDER_GATE", holderIn, holderGo);
    setGate("ONDREL_TEST_OPENER_GATE", openerIn, openerGo);

    // First the holder: GLib's module lock is held while its check runs.
    std::thread holder([&] {
        if (GModule *module = g_module_open(holderPath.constData(), G_MODULE_BIND_LOCAL))
            g_module_close(module);
        else
            std::fprintf(stderr, "holder: %s\n", g_module_error());
    });
    char byte = 0;
    if (::read(holderIn.read, &byte, 1) != 1)
        return 3;

    std::atomic<pid_t> loaderThread{0};
    std::variant<void *, QString> answer;
    std::thread loader([&] {
        loaderThread = pid_t(::syscall(SYS_gettid));
        answer = LoadableModule::entry(opener, "ondrel_test_opener_answer");
    });
    // The load either reaches the module's constructor (the system loader's
    // lock held) or waits for GLib's lock first.
    while (!readable(openerIn.read, 10)) {
        const pid_t thread = loaderThread;
        if (thread != 0 && waitsOnALock(thread))
            break;
    }
    (void)!::write(holderGo.write, &byte, 1);
    (void)!::write(openerGo.write, &byte, 1);
    holder.join();
    loader.join();
    if (const QString *why = std::get_if<QString>(&answer)) {
        std::fprintf(stderr, "%s\n", qPrintable(*why));
        return 1;
    }
    return reinterpret_cast<int (*)()>(std::get<void *>(answer))() == 7 ? 0 : 1;
}
