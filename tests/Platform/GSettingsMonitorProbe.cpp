// Stands in for Ondrel in the test that the gsettings helpers end with it: runs
// the GNOME accessibility reader over the gsettings tool named by its first
// argument, prints "reduce motion on" or "reduce motion off" on each change,
// and runs until it is killed.
#include "Platform/gnome/GSettingsAccessibilityDisplayOptions.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 64;
    ferrick::platform::GSettingsAccessibilityDisplayOptions options(QString::fromLocal8Bit(argv[1]));
    const auto subscription = options.observeChanges([&options] {
        std::printf("reduce motion %s\n", options.reduceMotion() ? "on" : "off");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}
