#pragma once

#include "DesktopInput.h"
#include "DesktopWindows.h"
#include "OndrelProcess.h"
#include "PrivateDesktop.h"

#include <QJsonObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace ferrick::e2e {

class AccessibleTree;

/// The base of every end-to-end case: a private desktop per test, Xlib
/// observation and XTest input on it, and the Ondrel processes the test starts.
///
/// SetUp skips the test when a program of the desktop is not installed, except
/// under CI=true, where that fails it; any other start failure fails it.
/// TearDown ends Ondrel, then the desktop, by process id; after a failure it
/// keeps the desktop's folder (logs, data) and prints where it is, with the
/// tail of each Ondrel's standard error and the windows on screen.
///
/// Every Ondrel on the desktop watches its main thread (a test build's
/// MainThreadWatch). Once the Ondrels have ended, a stall of a running Ondrel
/// over 250 ms fails the case, named with its length and the event and receiver
/// that held the loop, unless the case said it must show one
/// (allowMainThreadStalls) or the table of known faults (MainThreadStallCheck)
/// lists it. Start-up and the quit are left out. The case's longest stall goes
/// to "<build>/e2e-stalls", which `make test` prints at its end. Likewise any
/// database work the running Ondrel's main thread did or waited for (a
/// database opened or closed, a statement) fails the case unless the table of
/// known faults (MainThreadDatabaseCheck) names the case, database and
/// statement; each use goes to "<build>/e2e-main-database".
class PrivateDesktopTest : public ::testing::Test
{
protected:
    /// Override to ask for another desktop (two monitors, no tray host).
    virtual PrivateDesktop::Options desktopOptions() const { return {}; }

    void SetUp() override;
    void TearDown() override;

    PrivateDesktop &desktop() { return *m_desktop; }
    DesktopWindows &windows() { return *m_windows; }
    DesktopInput &input() { return *m_input; }

    /// The folder of Ondrel's programs (ondrel-defaults, ondrel-privacy).
    static QString macosDir();
    /// Runs a program in the desktop's environment; true when it exits with 0.
    bool runOnDesktop(const QString &program, const QStringList &arguments);
    /// Writes one of Ondrel's preferences through `ondrel-defaults write`.
    bool writeDefault(const QString &key, const QString &type, const QString &value);
    /// Grants or denies a permission through `ondrel-privacy`.
    bool answerPermission(const QString &kind, bool granted);
    /// Posts a command to a feature's test channel ("app.ferrick.test.<feature>.command"),
    /// `entries` its user info ("cmd" first), as dbus-send would.
    bool sendTestCommand(const QString &feature, const QList<std::pair<QString, QString>> &entries);
    /// Where Ondrel on this test's desktop writes the snapshot of the test
    /// channel or report `feature` ("stt", "launch-<pid>").
    QString snapshotPath(const QString &feature) const { return m_desktop->snapshotPath(feature); }
    /// The JSON object in `path` (a test channel's snapshot); empty when missing or unreadable.
    static QJsonObject readJsonObject(const QString &path);
    /// The snapshot of the test channel `feature` as it is now; empty when missing or unreadable.
    QJsonObject readSnapshot(const QString &feature) const { return readJsonObject(snapshotPath(feature)); }
    /// Waits until the object in `path` is not empty and `holds`; that object, or none at the timeout.
    std::optional<QJsonObject> waitForJsonObject(const QString &path,
                                                 const std::function<bool(const QJsonObject &)> &holds,
                                                 std::chrono::milliseconds timeout);
    /// The desktop's active window (as xdotool reads it); 0 when none.
    unsigned long activeWindow();

    /// Starts Ondrel on the desktop, armed to report the end of its launch
    /// (see waitForLaunched()); the test fails (non-fatally) when it cannot
    /// start. The fixture owns it and ends it in TearDown.
    OndrelProcess &startOndrel(const OndrelProcess::Options &options = {});
    /// startOndrel() with a simulated notch and the debug log, then waits for the
    /// notch on screen and puts it in `notch`. The process, or nullptr (the case
    /// failed, non-fatally) when it did not start or show its notch.
    OndrelProcess *startOndrelWithNotch(std::optional<WindowInfo> &notch);

    /// Waits until the Ondrel of `pid` has run every launch step (its launch
    /// snapshot says so) and, on a desktop with a tray host, its tray icon
    /// shows. From then on every shortcut is installed and the clipboard
    /// capture runs (a copy made before that is what was on the clipboard at
    /// start, which Ondrel does not record).
    bool waitForLaunched(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    /// The snapshot "launch-<pid>", which Ondrel writes after its last launch step.
    QString launchSnapshotPath(pid_t pid) const;

    /// Arms Ondrel's snapshot of installed shortcuts and removes an old one;
    /// before startOndrel().
    bool armShortcutSnapshot();
    /// Waits until the armed snapshot lists the shortcut `id` ("keyboard.cycleLayout"):
    /// from then on its chord reaches Ondrel.
    bool waitForShortcut(const QString &id, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    /// Right-clicks the tray icon and waits for the popup menu of its program.
    std::optional<WindowInfo> openTrayIconMenu(const WindowInfo &icon,
                                               DesktopInput::Button button = DesktopInput::Button::Right,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(10));

    /// Presses `key` ("Up", "Down") `times` in the open popup `menu`: the first
    /// once the menu stands still and takes the keys (it grabs the pointer and
    /// keyboard a little after it shows; a key before that goes elsewhere),
    /// each further one once the menu has shown the last (its highlight moved).
    /// False when the menu stopped following.
    bool walkMenu(const WindowInfo &menu, const QString &key, int times,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

    /// Presses the object of `tree` whose spoken name starts with `prefix` as a
    /// screen reader does (its Press or Toggle action) or, when it offers
    /// neither, with a click on it. Asked again until `timeout` while the object
    /// is not there yet or was rebuilt under the call.
    bool pressAccessible(AccessibleTree &tree, const QString &prefix,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

    /// Ends every Ondrel and then the desktop, as TearDown does; for a test that
    /// checks what is left afterwards.
    void endDesktop();

    /// The case must show its main thread stalled (what it drives holds the
    /// loop by design), for `reason`: its stalls are reported, not failed.
    void allowMainThreadStalls(const QString &reason);

    /// The bodies of the live notes in notes.db, newest first (line feeds
    /// shown as "\n"); empty when the database cannot be read.
    QStringList liveNoteBodies();
    /// Runs one statement on notes.db with sqlite3; true when it succeeded.
    bool runOnNotesDatabase(const QString &sql);

    /// Saves the whole screen as "<build>/e2e-screenshots/<Suite>.<Test>-<label>.png".
    QString saveScreenshot(const QString &label);

    /// The text of an X selection ("clipboard", "primary") as another program reads it.
    QString clipboardText(const QString &selection = QStringLiteral("clipboard"));
    /// Copies `text` in another program (xclip, which serves it in the background) and
    /// waits until the clipboard reads back as `text`: xclip's foreground process ends
    /// before its background one owns the selection, and a paste made in that gap
    /// pastes what was there before.
    bool copyToClipboard(const QString &text);
    /// Waits until `area` looks the same in several grabs in a row.
    bool waitUntilStill(const QRect &area, std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    /// Reads the desktop's stall records once every Ondrel has ended: fails
    /// the case on a stall it does not allow, and writes its longest.
    void checkMainThreadStalls();
    /// Reads the desktop's records of database work on Ondrel's main thread
    /// once every Ondrel has ended: fails the case on a use the table of known
    /// faults (MainThreadDatabaseCheck) does not list.
    void checkMainThreadDatabaseUse();

    QString m_stallReason;
    bool m_stallsChecked = false;
    bool m_databaseUseChecked = false;
    std::unique_ptr<PrivateDesktop> m_desktop;
    std::unique_ptr<DesktopWindows> m_windows;
    std::unique_ptr<DesktopInput> m_input;
    std::vector<std::unique_ptr<OndrelProcess>> m_ondrels;
};

} // namespace ferrick::e2e
