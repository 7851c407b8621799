#include "FerrickApp/shell/OrderlyQuit.h"

#include "FerrickApp/shell/QuitHooks.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace ferrick::app::OrderlyQuit {

void now()
{
    QuitHooks::markOrderly();
    QCoreApplication::exit(0);
}

void endWithin(double seconds)
{
    QuitHooks::markOrderly();
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        // Only what is safe while other threads run exit's handlers: plain writes and _exit.
        static const char why[] = "Ondrel: the quit did not end in time (a window waits on the display); ending now\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, why, sizeof why - 1);
        QuitHooks::tellQuitting();
        ::_exit(0);
    }).detach();
}

} // namespace ferrick::app::OrderlyQuit
