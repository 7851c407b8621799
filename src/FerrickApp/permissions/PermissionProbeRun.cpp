/*
 * Answers the permission options of the command line and turns each outcome into an exit status.
 * `run` scans the arguments and hands over to `request` or `print`; both first read how the
 * process was started and give status 3 when that start is not attributable, unless `print` is
 * told to go on. `request` creates a QApplication only once a dialog is needed, then waits in a
 * local event loop for the answer. `print` creates none and writes a JSON report to standard
 * output and, when asked, to a file. Answers go to stdout and explanations to stderr, so a caller
 * can parse stdout alone.
 */
#include "FerrickApp/permissions/PermissionProbeRun.h"

#include "FerrickApp/permissions/ConsentDialog.h"

#include "FerrickDesign/AccentStore.h"
#include "FerrickPermissions/ConsentStore.h"
#include "FerrickPermissions/LiveCapabilityProbes.h"
#include "FerrickPermissions/LivePermissionChecker.h"
#include "FerrickPermissions/LivePermissionRequester.h"
#include "Platform/ApplicationBundle.h"
#include "Platform/JsonDefaultsStore.h"
#include "Platform/x11/X11DisplayProbe.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace ferrick::app::PermissionProbeRun {

using namespace ferrick::permissions;

namespace {

const QString requestPrefix = QStringLiteral("--request-permission=");
const QString printOption = QStringLiteral("--print-permissions");
const QString unattributedOption = QStringLiteral("--print-permissions-unattributed");
constexpr int answerDeadlineMs = 30'000;

void writeError(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// stdout is fully buffered when it goes to a pipe or a file, so the flush hands the answer over at
// once instead of at process exit.
void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Seconds since the epoch with milliseconds as the fraction: 1500 ms gives 1.5. The checker's
// start time and the requester's clock both come from here, so they share one unit.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString openerCommand(const platform::ApplicationBundle &bundle)
{
    return bundle.executableDir() + QStringLiteral("/ondrel-open -n ") + bundle.bundlePath();
}

QString kindNames()
{
    QStringList names;
    for (const PermissionKind kind : allPermissionKinds())
        names.append(rawValue(kind));
    return names.join(QStringLiteral(", "));
}

// The checks run from the cheapest to the most demanding: the name, the start, whether a dialog is
// needed at all, the display, and only then Qt's application object. On the path without a dialog,
// audio capture is printed as Unknown without asking the checker; other kinds print the checker's
// state.
int request(int argc, char **argv, const QString &name)
{
    const std::optional<PermissionKind> kind = permissionKindFromRaw(name);
    if (!kind) {
        writeError(QStringLiteral("unknown permission \"") + name + QStringLiteral("\". One of: ") + kindNames()
                   + QLatin1Char('\n'));
        return 2;
    }
    const StartFacts facts = currentStartFacts();
    const platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    // This test stands before the consent store is created, so a refused start reaches neither the
    // store nor the dialog.
    if (attribution(facts) != PermissionReadAttribution::Launchd) {
        writeError(QStringLiteral("NOT REQUESTED \u2014 started by pid %1, not by the session's service manager or "
                                  "the opener.\nA request from here would be recorded against that process. Run:\n"
                                  "  %2 --args --request-permission=%3\n")
                       .arg(facts.parentPid)
                       .arg(openerCommand(bundle), name));
        return 3;
    }
    const double startedAt = now();
    ConsentStore store(ConsentStore::defaultPath());
    LiveCapabilityProbes probes;
    LivePermissionChecker checker(store, probes, startedAt);
    // Returns 0 for whatever state it prints, a denial included: the exit status says that there
    // was an answer, the printed word says which.
    const auto printAnswer = [&](PermissionState state) {
        writeOut((name + QLatin1Char(' ') + wireName(state) + QLatin1Char('\n')).toUtf8());
        return 0;
    };
    const auto noAnswer = [&] {
        writeError(QStringLiteral("NO ANSWER \u2014 ") + displayName(*kind)
                   + QStringLiteral(" request did not come back within 30 s\n"));
        return 4;
    };
    // What needs no dialog is answered at once, with or without a display.
    if (!isPreflightable(*kind) || !probes.isAvailable(*kind))
        return printAnswer(*kind == PermissionKind::AudioCapture ? PermissionState::Unknown : checker.state(*kind));
    // Without a display nobody can answer the dialog; Qt would end the process.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !platform::X11DisplayProbe::probe().reachable)
        return noAnswer();

    // QApplication keeps a reference to argc, which must therefore outlive it; the parameter does,
    // since `app` is a local of the same function.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    // With the default setting, closing the last window could quit the event loops before the
    // completion has stored its state. Switched off, closing the dialog does not by itself end the
    // wait.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::JsonDefaultsStore defaults(platform::JsonDefaultsStore::defaultPath(),
                                         platform::JsonDefaultsStore::ExternalChanges::Ignore);
    design::AccentStore accentStore(defaults, true);
    // Shared with the completion, which may run after this frame has gone.
    const auto cell = std::make_shared<std::optional<PermissionState>>();
    QEventLoop loop;
    std::optional<int> status;
    {
        // Locals are destroyed in reverse order, so at the end of this block the requester goes
        // before the dialog it was given, and both go before the application object.
        ConsentDialog dialog(accentStore, nullptr);
        LivePermissionRequester requester(store, checker, probes, dialog, &now);
        requester.request(*kind, [cell, &loop](PermissionState state) {
            *cell = state;
            loop.quit();
        });
        // The completion may already have run inside `request`. Its `quit` then met a loop that
        // was not running and has no effect on a later `exec`, so entering the loop now would wait
        // out the whole deadline.
        if (!*cell) {
            // The deadline and the completion end the same loop; the cell tells them apart. Still
            // empty after 30,000 ms means status 4, filled means the state is printed with status
            // 0.
            QTimer::singleShot(answerDeadlineMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!*cell)
            status = noAnswer();
        else
            status = printAnswer(**cell);
    }
    return *status;
}

// `unattributed` lifts only the refusal. The report still carries the attribution worked out from
// the start facts, so a reader can see that it was taken under another parent.
int print(const QString &probeArgument, bool unattributed)
{
    const StartFacts facts = currentStartFacts();
    const platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    const QVariant identifierValue = bundle.infoValue(QStringLiteral("CFBundleIdentifier"));
    // Only a non-empty string counts as an identifier. Otherwise the error text says "this app"
    // and the report says "unknown".
    const QString identifier = identifierValue.typeId() == QMetaType::QString && !identifierValue.toString().isEmpty()
        ? identifierValue.toString()
        : QString();
    const PermissionReadAttribution reading = attribution(facts);
    if (reading != PermissionReadAttribution::Launchd && !unattributed) {
        writeError(QStringLiteral("NOT MEASURED \u2014 this run was started by pid %1, not by the session's service "
                                  "manager or\nthe opener, so the answer may be read for that process instead of "
                                  "for %2.\n\nRun it the way the answer means something:\n"
                                  "  %3 --args --print-permissions=/tmp/grants.json\n\n"
                                  "Or pass --print-permissions-unattributed to see the parent's answer on purpose.\n")
                       .arg(facts.parentPid)
                       .arg(identifier.isEmpty() ? QStringLiteral("this app") : identifier, openerCommand(bundle)));
        return 3;
    }
    ConsentStore store(ConsentStore::defaultPath());
    LiveCapabilityProbes probes;
    const LivePermissionChecker checker(store, probes, now());
    const PermissionReport report = PermissionReport::read(
        checker, identifier.isEmpty() ? QStringLiteral("unknown") : identifier, bundle.bundlePath(), reading);
    const QByteArray json = report.json();
    // The report goes to stdout before the path is looked at, so status 2 can follow a complete
    // report. The newline is for stdout only; the file gets exactly the JSON bytes.
    writeOut(json + '\n');
    // Only the first equals sign separates: `--print-permissions=/tmp/a=b.json` gives the path
    // `/tmp/a=b.json`. Without one, stdout is the only output.
    const qsizetype equals = probeArgument.indexOf(QLatin1Char('='));
    if (equals < 0)
        return 0;
    const QString path = probeArgument.mid(equals + 1);
    if (path.isEmpty()) {
        writeError(QStringLiteral("--print-permissions= needs a path after the =\n"));
        return 2;
    }
    // QSaveFile writes to a temporary file and puts it in place at `commit`, so a failure before
    // that leaves an existing file as it was. Comparing the byte count catches a short write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        writeError(QStringLiteral("could not write %1: %2\n").arg(path, file.errorString()));
        return 2;
    }
    return 0;
}

} // namespace

PermissionReadAttribution attribution(const StartFacts &facts)
{
    const bool attributable
        = facts.parentPid == 1 || facts.parentName == QStringLiteral("systemd") || facts.leadsOwnSession;
    return attributable ? PermissionReadAttribution::Launchd : PermissionReadAttribution::ParentProcess;
}

StartFacts currentStartFacts()
{
    StartFacts facts;
    facts.parentPid = ::getppid();
    // The kernel ends the name with a newline, which must be trimmed or the comparison with
    // "systemd" would fail. If the file cannot be opened the name stays empty, and the parent pid
    // and the session decide alone.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(facts.parentPid));
    if (comm.open(QIODevice::ReadOnly))
        facts.parentName = QString::fromUtf8(comm.read(64)).trimmed();
    // A session's id is the pid of its leader, so equality means this process is the leader.
    facts.leadsOwnSession = ::getsid(0) == ::getpid();
    return facts;
}

// The first loop covers the whole list before the second starts, so a request option wins over a
// print option wherever the two stand.
std::optional<int> run(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    for (const QString &argument : std::as_const(arguments))
        if (argument.startsWith(requestPrefix))
            return request(argc, argv, argument.mid(requestPrefix.size()));
    for (const QString &argument : std::as_const(arguments)) {
        // Requiring an exact match or an equals sign keeps `--print-permissions-unattributed` from
        // being taken for the print option with a suffix.
        if (argument == printOption || argument.startsWith(printOption + QLatin1Char('=')))
            return print(argument, arguments.contains(unattributedOption));
    }
    return std::nullopt;
}

} // namespace ferrick::app::PermissionProbeRun
