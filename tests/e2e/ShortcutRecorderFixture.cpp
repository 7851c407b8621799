// A small Qt program with the Shortcuts page's recorder over a live global
// shortcut, for the recorder's end-to-end cases: the shortcut is grabbed
// through the X11 hotkey router, the recorder takes keys through its key
// capture and asks the X server whether another program holds a chord. It
// reports on standard output, one line each:
//   "chip <x> <y>" the recorder chip's centre on the screen, once shown;
//   "stored <keys>" after a pick was stored (and the shortcut re-registered);
//   "status <text>" the recorder's status line after every change;
//   "triggered" when the shortcut reaches it while no recorder listens.
#include "FerrickSettings/HotkeyRecorderView.h"
#include "FerrickSettings/SettingsView.h"
#include "FerrickSettings/ShortcutsSettingsSection.h"

#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickCore/HotkeyRecordingState.h"
#include "FerrickCore/HotkeyRouter.h"
#include "FerrickCore/RecordedHotkeySettings.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"
#include "Platform/QtMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/x11/QtShortcutKeyCapture.h"
#include "Platform/x11/X11ChordOwnershipProbe.h"
#include "Platform/x11/X11HotkeyTransport.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace ferrick;

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::QtMainQueue mainQueue;
    platform::MemoryDefaultsStore defaults;
    design::AccentStore accent(defaults, true);
    core::RecordedHotkeySettings notes(defaults, core::RecordedHotkeySettings::notesKeyPrefix,
                                       core::RecordedHotkeySettings::notesDefaultKeyCode,
                                       core::RecordedHotkeySettings::notesDefaultModifiers);
    core::HotkeyRecordingState recording;
    core::HotkeyRouter router(std::make_unique<platform::X11HotkeyTransport>(), nullptr, mainQueue);
    // The handler looks at the recorders first: a chord pressed to be recorded never acts.
    core::ClipboardHotkey shortcut(core::HotkeyBinding(notes.keyCode(), notes.modifiers()), {}, {}, router,
                                   [&recording] {
                                       if (!recording.isRecording())
                                           say(QStringLiteral("triggered"));
                                   });
    shortcut.install();
    platform::QtShortcutKeyCapture capture(platform::X11HotkeyTransport::modifierMasks());
    platform::X11ChordOwnershipProbe ownership(mainQueue);

    settings::HotkeyRecorderServices services;
    services.recording = &recording;
    services.keyCapture = &capture;
    services.ownership = &ownership;
    services.mainQueue = &mainQueue;
    services.suspendSwallowing = [&router](bool suspended) {
        if (suspended)
            router.suspendSwallowing();
        else
            router.resumeSwallowing();
    };

    QWidget window;
    window.setWindowTitle(QStringLiteral("Recorder fixture"));
    window.resize(560, 160);
    window.move(80, 120);
    // The page draws in the dark theme's inks: give it the dark ground a panel has.
    window.setAutoFillBackground(true);
    QPalette ground = window.palette();
    ground.setColor(QPalette::Window, QColor(0x14, 0x15, 0x18));
    window.setPalette(ground);
    design::AccentHouse house(&window, accent);
    auto *layout = new QVBoxLayout(&window);
    settings::ShortcutsSettingsSection *page = nullptr;
    core::Subscription statusSubscription;
    std::function<void()> build;
    build = [&] {
        statusSubscription.reset();
        delete page;
        const settings::ShortcutRecorderSetup spec = settings::makeRecorderSetup(
            QStringLiteral("notes.open"), QStringLiteral("Notes shortcut"), QStringLiteral("Open the panel on Notes"),
            QStringLiteral("Opens the panel on Notes."), notes.keyCode(), notes.modifiers(),
            [&](quint16 keyCode, core::ModifierFlags modifiers) { notes.setBinding(keyCode, modifiers); }, {});
        page = new settings::ShortcutsSettingsSection({spec}, nullptr, services);
        layout->addWidget(page);
        settings::HotkeyRecorderModel &model = page->recorderViews().front()->model();
        statusSubscription = model.observe([&model] { say(QStringLiteral("status ") + model.status().text); });
    };
    notes.setOnChanged([&] {
        shortcut.setBinding(core::HotkeyBinding(notes.keyCode(), notes.modifiers()));
        say(QStringLiteral("stored ") + core::HotkeyBinding(notes.keyCode(), notes.modifiers()).displayString());
        // The owner draws again with the stored combination, after the pick returned.
        QTimer::singleShot(0, &window, [&] {
            build();
            page->show();
        });
    });
    build();
    window.show();
    QTimer::singleShot(300, &window, [&] {
        settings::HotkeyRecorderChip *chip = page->recorderViews().front()->chip();
        const QPoint centre = chip->mapToGlobal(chip->rect().center());
        say(QStringLiteral("chip %1 %2").arg(centre.x()).arg(centre.y()));
    });
    return app.exec();
}
