/*
 * Gives a test case its own desktop, drives Ondrel on it and turns what went wrong there into test
 * failures. SetUp starts the desktop and then connects m_windows and m_input to its display;
 * endDesktop ends the Ondrel processes first, judges the stall and database records they left, and
 * then drops the connections and the desktop. In between, a case starts Ondrel through startOndrel
 * and follows it through snapshot files, through windows and pixels on the display, and through
 * helper programs. Most waits poll through m_windows, so they need a SetUp that succeeded and a
 * desktop that has not ended yet.
 */
#include "PrivateDesktopTest.h"

#include "AccessibleTree.h"

#include "BuildTree.h"
#include "FileWait.h"
#include "MainThreadDatabaseCheck.h"
#include "MainThreadStallCheck.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>

#include <iostream>

namespace ferrick::e2e {

namespace {

// Cuts two kinds of output: the last 4000 characters of an Ondrel's standard error, and the first
// 4000 bytes of a crash report.
constexpr qsizetype logTailCharacters = 4000;
/// How a test build of Ondrel ends the line naming a window it opened from
/// another of its windows without standing in front of it.
constexpr char openedBehindNotice[] = "without standing in front of it";

/// "Suite.Case"; for a file name (`forFile`) the '/' of parameterised names
/// becomes '_'.
QString currentTestName(bool forFile = true)
{
    // Null while no test is running, hence the fixed name as a fallback.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return QStringLiteral("test");
    QString name =
        QStringLiteral("%1.%2").arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()));
    // "Sizes/MenuTest.Opens/2" becomes "Sizes_MenuTest.Opens_2"; a '/' left in would be taken for
    // a folder. The lookups of known faults pass false and so get the name with its slashes.
    if (forFile)
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

} // namespace

void PrivateDesktopTest::SetUp()
{
    // The options come from a virtual method, so an override in the case's own fixture decides
    // what desktop is started.
    m_desktop = std::make_unique<PrivateDesktop>(desktopOptions());
    if (!m_desktop->isRunning()) {
        const std::string why = m_desktop->failure().toStdString();
        // Both outcomes return from SetUp with m_windows and m_input still null. GoogleTest calls
        // TearDown even then, which is why endDesktop tests its pointers.
        if (m_desktop->lacksProgram() && !PrivateDesktop::isRequired())
            GTEST_SKIP() << "no private desktop: " << why;
        FAIL() << "the private desktop did not start: " << why << " (logs in "
               << m_desktop->logsPath().toStdString() << ")";
    }
    m_windows = std::make_unique<DesktopWindows>(m_desktop->displayName());
    m_input = std::make_unique<DesktopInput>(m_desktop->displayName());
    ASSERT_TRUE(m_windows->isConnected()) << "cannot connect to " << m_desktop->displayName().constData();
    ASSERT_TRUE(m_input->isAvailable()) << "no XTEST on " << m_desktop->displayName().constData();
}

void PrivateDesktopTest::TearDown()
{
    // Harmless after a case that called endDesktop() itself: by then m_desktop is null and
    // m_ondrels is empty, so nothing is reported or ended twice.
    endDesktop();
}

void PrivateDesktopTest::endDesktop()
{
    // This has to come before anything is ended: the screenshot and the window list need the
    // living desktop, and the pids and standard error come from the process objects that are
    // cleared below.
    if (HasFailure() && m_desktop && m_desktop->isRunning() && m_windows) {
        saveScreenshot(QStringLiteral("failure"));
        std::cerr << "windows on the private desktop:\n" << m_windows->describeAll().toStdString() << '\n';
        for (const auto &ondrel : m_ondrels) {
            std::cerr << "standard error of Ondrel (pid " << ondrel->pid() << "):\n"
                      << ondrel->standardError().right(logTailCharacters).toStdString() << '\n';
        }
        // A case that waited on an Ondrel that had crashed says so.
        const QDir reports(m_desktop->ondrelDataDirectory() + QStringLiteral("/DiagnosticReports"));
        for (const QFileInfo &report : reports.entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(report.filePath());
            if (file.open(QIODevice::ReadOnly))
                std::cerr << "Ondrel crashed: " << report.filePath().toStdString() << '\n'
                          << QString::fromUtf8(file.read(logTailCharacters)).toStdString() << '\n';
        }
    }
    // Every window Ondrel opened from another of its windows stood in front
    // of it: Ondrel names each one that did not.
    for (const auto &ondrel : m_ondrels)
        for (const QString &line : ondrel->standardError().split(u'\n'))
            if (line.contains(QLatin1String(openedBehindNotice)))
                ADD_FAILURE() << line.toStdString();
    // The file names are built from the pids, so the files go while the process objects can still
    // tell them. One left behind could be mistaken for the report of a later process with the same
    // pid.
    for (const auto &ondrel : m_ondrels)
        QFile::remove(launchSnapshotPath(ondrel->pid()));
    // Ends the processes. The two checks below read logs that a running Ondrel could still add to,
    // so they come after this, and before m_desktop goes, which knows where the logs are.
    m_ondrels.clear();
    checkMainThreadStalls();
    checkMainThreadDatabaseUse();
    m_input.reset();
    m_windows.reset();
    // Asked a second time because the notices and the two checks above may have failed a case that
    // had passed until then; its records must be kept as well.
    if (HasFailure() && m_desktop) {
        m_desktop->keepFiles();
        std::cerr << "the private desktop's files stay in " << m_desktop->rootPath().toStdString() << '\n';
    }
    m_desktop.reset();
}

void PrivateDesktopTest::allowMainThreadStalls(const QString &reason)
{
    // The reason is only stored here and used once the Ondrels have ended, so a case may call this
    // before or after the stall, as long as it comes before endDesktop().
    EXPECT_FALSE(reason.trimmed().isEmpty()) << "a case allows its main thread to stall only with a reason";
    m_stallReason = reason;
}

void PrivateDesktopTest::checkMainThreadStalls()
{
    // Judges once per test. The flag is set only when there is a desktop to read from.
    if (m_stallsChecked || !m_desktop)
        return;
    m_stallsChecked = true;
    QFile file(m_desktop->mainThreadStallLogPath());
    // No file: no Ondrel ran here, or none stalled for long.
    const QList<core::MainThreadStalls::Stall> found =
        file.open(QIODevice::ReadOnly) ? core::MainThreadStalls::merged(file.readAll())
                                       : QList<core::MainThreadStalls::Stall>();
    const QString testName = currentTestName(false);
    // Sorts the stalls into allowed and failing ones, from the table of known faults and the
    // reason the case gave. With no stalls found both lists are still judged and the summary is
    // still written.
    const StallVerdict verdict = judgeStalls(testName, found, knownStallFaults(), m_stallReason);
    writeStallSummary(testName, verdict);
    for (const auto &[stall, reason] : verdict.allowed)
        std::cerr << "Ondrel's main thread (pid " << stall.pid << ") stalled "
                  << core::MainThreadStalls::describe(stall).toStdString() << "; allowed: " << reason.toStdString()
                  << '\n';
    // ADD_FAILURE does not return, so one run names every failing stall and not just the first.
    for (const core::MainThreadStalls::Stall &stall : verdict.failing)
        ADD_FAILURE() << "Ondrel's main thread (pid " << stall.pid << ") stalled "
                      << core::MainThreadStalls::describe(stall).toStdString() << " (over "
                      << core::MainThreadStalls::failThresholdMs
                      << " ms after its launch, besides its wait for a processor; records in "
                      << file.fileName().toStdString() << ")";
}

void PrivateDesktopTest::checkMainThreadDatabaseUse()
{
    // Has its own flag, apart from the one for stalls, so that neither check can suppress the
    // other.
    if (m_databaseUseChecked || !m_desktop)
        return;
    m_databaseUseChecked = true;
    QFile file(m_desktop->mainThreadDatabaseLogPath());
    // No file: no Ondrel ran here, or its main thread left the databases alone.
    const QList<core::MainThreadDatabaseUses::Use> found =
        file.open(QIODevice::ReadOnly) ? core::MainThreadDatabaseUses::all(file.readAll())
                                       : QList<core::MainThreadDatabaseUses::Use>();
    const QString testName = currentTestName(false);
    // Unlike the stalls, no reason from the case goes in here: a case cannot excuse its own
    // database use, only the table can.
    const DatabaseVerdict verdict = judgeDatabaseUses(testName, found, knownMainThreadDatabaseFaults());
    writeDatabaseSummary(testName, verdict);
    for (const auto &[use, reason] : verdict.allowed)
        std::cerr << "Ondrel's main thread (pid " << use.pid << ") touched a database: "
                  << core::MainThreadDatabaseUses::describe(use).toStdString() << "; allowed: " << reason.toStdString()
                  << '\n';
    // Shows at most the first eight frames of the call to keep the message short; the log file
    // named at its end holds the record.
    for (const core::MainThreadDatabaseUses::Use &use : verdict.failing)
        ADD_FAILURE() << "Ondrel's main thread (pid " << use.pid << ") touched a database after its launch: "
                      << core::MainThreadDatabaseUses::describe(use).toStdString() << ", called from "
                      << use.frames.mid(0, 8).join(QLatin1Char(' ')).toStdString() << " (records in "
                      << file.fileName().toStdString() << ")";
}

OndrelProcess &PrivateDesktopTest::startOndrel(const OndrelProcess::Options &options)
{
    // Ondrel reports the end of its launch only when asked to (and in a build
    // with test channels, as the tests' build is).
    EXPECT_TRUE(writeDefault(QStringLiteral("FKTestLaunchControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    // Held by pointer so that the reference returned below stays good when a second Ondrel makes
    // the vector grow.
    m_ondrels.push_back(std::make_unique<OndrelProcess>(*m_desktop, options));
    OndrelProcess &ondrel = *m_ondrels.back();
    // A failed start is reported but the object is still returned, since a function that returns a
    // reference cannot use ASSERT. Callers that go on need to ask isStarted() themselves.
    EXPECT_TRUE(ondrel.isStarted()) << "Ondrel did not start from " << OndrelProcess::executablePath().toStdString()
                                    << ": " << ondrel.failure().toStdString();
    // A report left by an earlier process of the same id is not this one's:
    // it has only just started, long before its last launch step.
    if (ondrel.isStarted())
        QFile::remove(launchSnapshotPath(ondrel.pid()));
    return ondrel;
}

QString PrivateDesktopTest::launchSnapshotPath(pid_t pid) const
{
    // For pid 4711 this is the snapshot "launch-4711". The pid keeps several Ondrels on one
    // desktop from overwriting each other's report.
    return snapshotPath(QStringLiteral("launch-%1").arg(pid));
}

OndrelProcess *PrivateDesktopTest::startOndrelWithNotch(std::optional<WindowInfo> &notch)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                                          {QStringLiteral("ONDREL_DEBUG_LOG"), QStringLiteral("1")}}});
    // startOndrel has already recorded the failure, so none is added here.
    if (!ondrel.isStarted())
        return nullptr;
    const pid_t pid = ondrel.pid();
    // The notch is recognised by its place: a visible window of this process whose top edge lies
    // at most 4 pixels below the top of the screen.
    notch = m_windows->waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; },
        std::chrono::seconds(60));
    if (!notch) {
        ADD_FAILURE() << m_windows->describeAll().toStdString();
        return nullptr;
    }
    return &ondrel;
}

bool PrivateDesktopTest::waitForLaunched(pid_t pid, std::chrono::milliseconds timeout)
{
    // One deadline covers both waits. With 30 s given and the snapshot there after 12 s, the tray
    // icon has 18 s left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const bool launched = waitForJsonObject(
                              launchSnapshotPath(pid),
                              [pid](const QJsonObject &snapshot) {
                                  // A key that is missing reads as false or 0, so an incomplete
                                  // snapshot just keeps the wait going. The pid inside is compared
                                  // too, not only the one in the file name.
                                  return snapshot.value(QStringLiteral("launched")).toBool()
                                      && snapshot.value(QStringLiteral("pid")).toInteger() == pid;
                              },
                              timeout)
                              .has_value();
    if (!launched) {
        std::cerr << "Ondrel (pid " << pid << ") did not report the end of its launch in "
                  << launchSnapshotPath(pid).toStdString() << '\n';
        return false;
    }
    // Without a tray host there is nothing to show the icon, and waiting for it would only use up
    // the timeout.
    if (!m_desktop->hasTrayHost())
        return true;
    // Held at zero because the snapshot may arrive right at the deadline, which would make the
    // remainder negative.
    const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  deadline - std::chrono::steady_clock::now()));
    return m_windows->waitForTrayIcon([pid](const WindowInfo &w) { return w.pid == pid; }, left).has_value();
}

bool PrivateDesktopTest::armShortcutSnapshot()
{
    // An old file would let waitForShortcut() succeed at once on shortcuts that the new Ondrel has
    // not installed yet. There may be no such file, so the result of the removal is not looked at.
    QFile::remove(snapshotPath(QStringLiteral("shortcuts")));
    return writeDefault(QStringLiteral("FKTestSTTControl"), QStringLiteral("-bool"), QStringLiteral("true"));
}

bool PrivateDesktopTest::waitForShortcut(const QString &id, std::chrono::milliseconds timeout)
{
    // Each feature rewrites the snapshot once its shortcut is in the router.
    const QString line = QStringLiteral("\"id\": \"%1\"").arg(id);
    // Matches the raw text, not parsed JSON, so it relies on one space after the colon. The
    // closing quote in the pattern keeps "keyboard.cycle" from matching "keyboard.cycleLayout".
    return waitForLineInFile(snapshotPath(QStringLiteral("shortcuts")), [&](const QString &l) { return l.contains(line); }, timeout)
        .has_value();
}

std::optional<WindowInfo> PrivateDesktopTest::openTrayIconMenu(const WindowInfo &icon, DesktopInput::Button button,
                                                               std::chrono::milliseconds timeout)
{
    // No value comes back in two cases: the click could not be sent, or no popup of the icon's
    // process showed in time.
    if (!m_input->clickAt(icon.geometry.center(), button))
        return std::nullopt;
    return m_windows->waitForPopupMenu(icon.pid, timeout);
}

bool PrivateDesktopTest::pressAccessible(AccessibleTree &tree, const QString &prefix, std::chrono::milliseconds timeout)
{
    // The object is looked up afresh on each try, so a reference that went stale when the
    // interface was rebuilt is not used again. The first try that succeeds ends the wait, which
    // keeps it to one press.
    return m_windows->waitUntil(
        [&] {
            // A switch's row label carries the switch's name too: what can be pressed comes first.
            if (const std::optional<AccessibleRef> control =
                    tree.find(prefix, [&](const AccessibleRef &ref) { return tree.isPressable(ref); })) {
                return tree.doAction(*control, QStringLiteral("Press"))
                    || tree.doAction(*control, QStringLiteral("Toggle"));
            }
            // Nothing pressable carries the name, so the first object that does is clicked in its
            // middle. An object without a place on screen, or with an empty one, counts as not
            // ready and is tried again.
            const std::optional<AccessibleRef> found = tree.find(prefix);
            const std::optional<QRect> box = found ? tree.extents(*found) : std::nullopt;
            return box && !box->isEmpty() && m_input->clickAt(box->center());
        },
        timeout);
}

bool PrivateDesktopTest::walkMenu(const WindowInfo &menu, const QString &key, int times,
                                  std::chrono::milliseconds timeout)
{
    using namespace std::chrono_literals;
    // The timeout applies to each stage, not to the whole walk: standing still, the grabs, and
    // then each key. Three keys at 30 s may take up to 150 s.
    if (!waitUntilStill(menu.geometry, timeout))
        return false;
    QImage shown;
    // Sends the key once and then waits for the menu's picture to differ from `shown`, the last
    // one accepted. The new picture becomes the one the next key is measured against.
    const auto press = [&](std::chrono::milliseconds wait) {
        if (!m_input->pressChord(key))
            return false;
        return m_windows->waitUntil(
            [&] {
                const QImage now = m_windows->grab(menu.geometry);
                // An unchanged picture means the key has not shown its effect yet. A key that
                // moves no highlight therefore ends in a timeout and makes walkMenu false.
                if (differingPixels(now, shown) == 0)
                    return false;
                shown = now;
                return true;
            },
            wait);
    };
    // Each key is pressed once: a key pressed again because the menu was slow
    // to show the last one would walk it one entry too far. The menu grabs the
    // pointer and the keyboard in two steps; a key pressed between them goes
    // to another window and is lost.
    if (!m_windows->waitUntil([&] { return m_input->isPointerGrabbed() && m_input->isKeyboardGrabbed(); }, timeout))
        return false;
    // Taken after the menu has both grabs and before the first key. Taken any later, it could
    // already show the moved highlight, and the first press would seem to have done nothing.
    shown = m_windows->grab(menu.geometry);
    for (int i = 0; i < times; ++i)
        if (!press(timeout))
            return false;
    return true;
}

QString PrivateDesktopTest::saveScreenshot(const QString &label)
{
    // Without a connection to the display, as after endDesktop(), there is nothing to grab and the
    // path comes back empty.
    if (!m_windows)
        return {};
    return DesktopWindows::saveScreenshot(m_windows->grabScreen(), currentTestName() + QLatin1Char('-') + label);
}

QString PrivateDesktopTest::macosDir()
{
    return (ferrick::buildtree::appDir() + QStringLiteral("/Contents/MacOS"));
}

bool PrivateDesktopTest::runOnDesktop(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Replaces the inherited environment, so that the program reaches the private desktop and not
    // the session the tests were started from.
    process.setProcessEnvironment(desktop().environment());
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started. The exit status is
    // asked before the code because the code means nothing after a crash.
    const bool ok = process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok)
        std::cerr << program.toStdString() << " failed: " << process.readAllStandardError().toStdString() << '\n';
    return ok;
}

bool PrivateDesktopTest::writeDefault(const QString &key, const QString &type, const QString &value)
{
    // writeDefault("FKTestSTTControl", "-bool", "true") runs `ondrel-defaults write
    // FKTestSTTControl -bool true`.
    return runOnDesktop(macosDir() + QStringLiteral("/ondrel-defaults"), {QStringLiteral("write"), key, type, value});
}

bool PrivateDesktopTest::answerPermission(const QString &kind, bool granted)
{
    return runOnDesktop(macosDir() + QStringLiteral("/ondrel-privacy"),
                        {granted ? QStringLiteral("grant") : QStringLiteral("deny"), kind});
}

bool PrivateDesktopTest::sendTestCommand(const QString &feature, const QList<std::pair<QString, QString>> &entries)
{
    // dbus-send takes a dictionary as one flat list: {cmd, open} and {id, 3} become
    // "dict:string:string:cmd,open,id,3". It splits at commas, so keys and values must not contain
    // one. A signal has no reply, so true means sent, not acted on.
    QStringList pairs;
    for (const auto &[key, value] : entries)
        pairs << key << value;
    return runOnDesktop(QStringLiteral("dbus-send"),
                        {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                         QStringLiteral("/app/ferrick/DistributedNotifications"),
                         QStringLiteral("app.ferrick.DistributedNotifications.Notification"),
                         QStringLiteral("string:app.ferrick.test.%1.command").arg(feature),
                         QStringLiteral("dict:string:string:") + pairs.join(u',')});
}

QJsonObject PrivateDesktopTest::readJsonObject(const QString &path)
{
    QFile file(path);
    // A file caught half written does not parse and gives an empty object, just like a missing
    // one. waitForJsonObject() relies on this to try again.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

std::optional<QJsonObject> PrivateDesktopTest::waitForJsonObject(const QString &path,
                                                                 const std::function<bool(const QJsonObject &)> &holds,
                                                                 std::chrono::milliseconds timeout)
{
    std::optional<QJsonObject> found;
    windows().waitUntil(
        [&] {
            // Reads the file once per try and returns the very object that was tested, so a
            // rewrite in between cannot slip in another. `holds` is not called with an empty
            // object.
            const QJsonObject object = readJsonObject(path);
            if (!object.isEmpty() && holds(object))
                found = object;
            return found.has_value();
        },
        timeout);
    return found;
}

unsigned long PrivateDesktopTest::activeWindow()
{
    QProcess process;
    process.setProcessEnvironment(desktop().environment());
    process.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    process.waitForFinished(5000);
    // Empty or non-numeric output converts to 0, which covers a missing window, a failed xdotool
    // and a timeout alike.
    return process.readAllStandardOutput().trimmed().toULong();
}

QStringList PrivateDesktopTest::liveNoteBodies()
{
    QProcess sqlite;
    // Opened read-only so that looking does not change the notes. Pinned notes come before the
    // newer ones, and the id settles equal creation times. Line feeds in a body become a backslash
    // and an n, which keeps one note to one output line.
    sqlite.start(QStringLiteral("sqlite3"),
                 {QStringLiteral("-readonly"), desktop().ondrelDataDirectory() + QStringLiteral("/notes.db"),
                  QStringLiteral("SELECT replace(body, char(10), '\\n') FROM notes WHERE archived_at IS NULL AND "
                                 "deleted_at IS NULL ORDER BY pinned DESC, created_at DESC, id DESC;")});
    // An empty list can mean a failed query as well as no live notes.
    if (!sqlite.waitForFinished(10000) || sqlite.exitCode() != 0)
        return {};
    // Empty lines are dropped, so a note with an empty body is not in the list.
    return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool PrivateDesktopTest::runOnNotesDatabase(const QString &sql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {desktop().ondrelDataDirectory() + QStringLiteral("/notes.db"), sql});
    // True needs all three: sqlite3 ended within 10 s, did not crash and reported no error through
    // its exit code.
    return sqlite.waitForFinished(10000) && sqlite.exitStatus() == QProcess::NormalExit && sqlite.exitCode() == 0;
}

QString PrivateDesktopTest::clipboardText(const QString &selection)
{
    QProcess xclip;
    xclip.setProcessEnvironment(desktop().environment());
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), selection});
    if (!xclip.waitForFinished(10000))
        return {};
    // The exit code is not looked at: a selection that nobody owns simply reads as empty text.
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

bool PrivateDesktopTest::copyToClipboard(const QString &text)
{
    QProcess xclip;
    xclip.setProcessEnvironment(desktop().environment());
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForStarted(10000))
        return false;
    xclip.write(text.toUtf8());
    // xclip reads its input to the end before it takes the selection; without this it would go on
    // waiting for more text.
    xclip.closeWriteChannel();
    if (!xclip.waitForFinished(10000) || xclip.exitCode() != 0)
        return false;
    // Each try runs xclip again and compares the whole text, so `text` has to survive the way
    // through UTF-8 unchanged.
    return windows().waitUntil([&] { return clipboardText() == text; }, std::chrono::seconds(10));
}

bool PrivateDesktopTest::waitUntilStill(const QRect &area, std::chrono::milliseconds timeout)
{
    return windows().waitUntilStill(area, timeout);
}

} // namespace ferrick::e2e
