// A desktop notification server for end-to-end tests: takes
// org.freedesktop.Notifications on the session bus, records what it is asked
// to show and answers as the person would on the test's command.
//
//   ondrel-test-notification-server [--record FILE]
//
// Prints "ready <unique name>" once it owns the name.
#include "TestNotificationServer.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString recordPath;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--record") && i + 1 < arguments.size()) {
            recordPath = arguments.at(++i);
        } else {
            std::fprintf(stderr, "usage: ondrel-test-notification-server [--record FILE]\n");
            return 2;
        }
    }
    ferrick::testsupport::TestNotificationServer server(QDBusConnection::sessionBus(), recordPath);
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("ready %s\n", qPrintable(server.uniqueName()));
    std::fflush(stdout);
    return app.exec();
}
