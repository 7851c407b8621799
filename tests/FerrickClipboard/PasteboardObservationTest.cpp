/*
 * Checks how pasteboard changes are noticed, how reads are permitted and kept apart, which
 * applications are candidates or offered in a list, how a paste keystroke is sent and how received
 * types are decoded. Fakes replace the pasteboard, the windows, the application directory and the
 * key transport. A ManualClock and a ManualMainQueue let the observer tests decide when waiting
 * work runs, while the read gate and the read race are tried with real threads.
 */
#include "FerrickClipboard/AppCatalogLogic.h"
#include "FerrickClipboard/FrontmostActivityLog.h"
#include "FerrickClipboard/IgnoreListStore.h"
#include "FerrickClipboard/PasteKeystroke.h"
#include "FerrickClipboard/PasteboardAccessState.h"
#include "FerrickClipboard/PasteboardObserver.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "FerrickClipboard/PasteboardReadRace.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickClipboard/SystemAppCatalog.h"
#include "Platform/RunningWindowList.h"
#include "Platform/fake/FakeApplicationDirectory.h"
#include "Platform/fake/FakePasteKeystrokeTransport.h"
#include "Platform/fake/FakeRunningWindowList.h"
#include "Platform/fake/FakePasteboard.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ferrick;
using namespace ferrick::clipboard;

namespace {

TEST(PasteboardObserverTest, ReportsEachTickAtWhichTheCountMovedOnce)
{
    platform::FakePasteboard pasteboard;
    platform::ManualClock clock{0};
    platform::ManualMainQueue queue{clock};
    GeneralPasteboardChangeCountProvider provider{pasteboard};
    // Gives the pasteboard a change count from before the observer exists; the observer must take
    // it as its starting point, not as news.
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "before"}});
    int changes = 0;
    PasteboardObserver observer(provider, queue, [&] { ++changes; });
    observer.start();
    // A second start while running must change nothing: the burst below still gives a single
    // report.
    observer.start();
    queue.advance(1.0);
    EXPECT_EQ(changes, 0) << "a copy made before the observer is never reported";
    // The count moves by three between two looks, yet one report is due: it says that the count
    // moved, not how far.
    for (int i = 0; i < 3; ++i)
        pasteboard.copy({{QStringLiteral("UTF8_STRING"), "x"}});
    queue.advance(1.0);
    EXPECT_EQ(changes, 1);
    observer.stop();
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "while stopped"}});
    queue.advance(5.0);
    EXPECT_EQ(changes, 1);
    // Restarting must take the current count as the new starting point. Keeping the one from
    // before the stop would report the copy made in between at the next look.
    observer.start();
    queue.advance(1.0);
    EXPECT_EQ(changes, 1) << "a change made while stopped is never reported";
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "after the restart"}});
    queue.advance(1.0);
    EXPECT_EQ(changes, 2);
    queue.advance(3.0);
    EXPECT_EQ(changes, 2);
}

TEST(PasteboardObserverTest, AChangeIsSeenAsItIsCountedWithoutWaitingForTheTick)
{
    platform::FakePasteboard pasteboard;
    platform::ManualClock clock{0};
    platform::ManualMainQueue queue{clock};
    GeneralPasteboardChangeCountProvider provider{pasteboard};
    int changes = 0;
    PasteboardObserver observer(provider, queue, [&] { ++changes; });
    observer.start();
    // Runs whatever start() posted without moving the clock, so that the observer has settled
    // before it is asked whether it polls.
    queue.runPending();
    EXPECT_FALSE(observer.isPolling()) << "a pasteboard that tells of changes is never polled";

    // The clock never moves in this test: only the change itself wakes the
    // observer.
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "first"}});
    queue.runPending();
    EXPECT_EQ(changes, 1);

    // Copies while a look waits fold into it: one look, one report.
    for (int i = 0; i < 3; ++i)
        pasteboard.copy({{QStringLiteral("UTF8_STRING"), "burst"}});
    // The first of the three copies queues a look and the other two find it waiting. Queuing one
    // for each copy would leave three tasks here.
    EXPECT_EQ(queue.pendingCount(), 1) << "one waiting look";
    queue.runPending();
    EXPECT_EQ(changes, 2);

    // A tick after the look finds nothing new.
    queue.advance(1.0);
    EXPECT_EQ(changes, 2);

    // A look already waiting when the observer stops reports nothing.
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "just before stop"}});
    // The look for the copy above is still in the queue, so stopping has to make work that was
    // already posted come to nothing as well.
    observer.stop();
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "while stopped"}});
    queue.runPending();
    EXPECT_EQ(changes, 2);
    observer.start();
    queue.runPending();
    EXPECT_EQ(changes, 2) << "a change made while stopped is not the person's to keep";
    pasteboard.copy({{QStringLiteral("UTF8_STRING"), "after the restart"}});
    queue.runPending();
    EXPECT_EQ(changes, 3);
    // A minute on the clock would bring out a leftover polling timer, either as a report or as a
    // task still pending.
    queue.advance(60);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(queue.pendingCount(), 0) << "nothing waits on the clock";
}

TEST(PasteboardAccessStateTest, RawBehavioursMapToStates)
{
    // 0 and 2 share a state, and -1, which lies outside the values 0 to 3, is treated as denied
    // rather than readable.
    EXPECT_EQ(pasteboardAccessState(0), PasteboardAccessState::Reads);
    EXPECT_EQ(pasteboardAccessState(1), PasteboardAccessState::Asks);
    EXPECT_EQ(pasteboardAccessState(2), PasteboardAccessState::Reads);
    EXPECT_EQ(pasteboardAccessState(3), PasteboardAccessState::Denied);
    EXPECT_EQ(pasteboardAccessState(-1), PasteboardAccessState::Denied);
    bool called = false;
    // With false as first argument the function must not be consulted. It would answer 3, which
    // maps to Denied, so the result Reads and the untouched flag both show that it was left alone.
    GeneralPasteboardAccessProvider x11(false, [&] {
        called = true;
        return 3LL;
    });
    EXPECT_EQ(x11.currentAccess(), PasteboardAccessState::Reads);
    EXPECT_FALSE(called);
    EXPECT_FALSE(noticeText(PasteboardAccessState::Reads));
}

TEST(PasteboardReadGateTest, ReadsFromTwoThreadsRunOneAfterTheOther)
{
    PasteboardReadGate gate;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto body = [&] {
        for (int i = 0; i < 200; ++i) {
            gate.withLock([&] {
                // The atomic increment returns the new value, so a thread that enters while the
                // other is inside sees 2 and records an overlap.
                if (++inside > 1)
                    ++overlaps;
                // Asked from inside the lock, so isHeld() has to answer without waiting for the
                // gate to be free.
                EXPECT_TRUE(gate.isHeld());
                --inside;
                return 0;
            });
        }
    };
    std::thread a(body), b(body);
    a.join();
    b.join();
    EXPECT_EQ(overlaps, 0);
    // Two threads with 200 rounds each make 400; a lower number would mean that a body ran
    // uncounted.
    EXPECT_EQ(gate.acquisitions(), 400);
    EXPECT_FALSE(gate.isHeld());
}

TEST(PasteboardReadRaceTest, OnlyTheFirstOfferReachesTheWaitingSide)
{
    std::atomic<int> calls{0};
    std::optional<int> got;
    // The callback runs on whichever thread offers first. Writing the plain optional here relies
    // on the race calling it once; two calls could write it at the same time.
    auto race = PasteboardReadRace<int>::make([&](std::optional<int> v) {
        ++calls;
        got = v;
    });
    std::thread read([race] { race->finish(7); });
    std::thread ceiling([race] { race->finish(std::nullopt); });
    // Both threads are joined before the checks, so the locals captured by reference outlive their
    // use and the counts are final. Which value won depends on timing and is not checked.
    read.join();
    ceiling.join();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(race->isFinished());
}

TEST(FrontmostActivityLogTest, CandidatesAreTheAnchorThenEachActivationOnce)
{
    FrontmostActivityLog log{QStringLiteral("X"), {}, {}, std::nullopt, false};
    EXPECT_EQ(log.consult(), QStringList{QStringLiteral("X")});
    for (const char *id : {"A", "B", "A", "X"})
        log.record(QString::fromLatin1(id));
    // The anchor X comes first, then A and B in order of first activation; the second A and the
    // later X add nothing. Consulting also uses up the record and makes the last activation, again
    // X, the next anchor.
    EXPECT_EQ(log.consult(), (QStringList{QStringLiteral("X"), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(log.anchor, QStringLiteral("X"));
    log.record(QStringLiteral("C"));
    log.record(std::nullopt);
    // The unnamed activation adds no candidate, but being the last one it replaces the anchor. The
    // next call therefore finds neither an anchor nor a record.
    EXPECT_EQ(log.consult(), (QStringList{QStringLiteral("X"), QStringLiteral("C")}));
    EXPECT_EQ(log.consult(), QStringList{}) << "an unnamed last activation leaves no anchor";
}

TEST(IgnoreListStoreTest, KeepsASortedArrayAndNothingByDefault)
{
    platform::MemoryDefaultsStore defaults;
    IgnoreListStore store(defaults);
    EXPECT_TRUE(store.bundleIDs().isEmpty());
    // An application without an id is never matched by the empty list.
    EXPECT_FALSE(store.contains(std::nullopt));
    store.add(QStringLiteral("org.b"));
    store.add(QStringLiteral("org.a"));
    // Adding an id twice keeps one entry, and removing one that is not listed changes nothing, as
    // the stored array below shows.
    store.add(QStringLiteral("org.a"));
    store.remove(QStringLiteral("org.none"));
    EXPECT_EQ(defaults.value(IgnoreListStore::defaultsKey()).toList(),
              (QVariantList{QStringLiteral("org.a"), QStringLiteral("org.b")}));
    EXPECT_TRUE(IgnoreListStore(defaults).contains(QStringLiteral("org.b")));
    // One element of another type voids the whole stored list; the valid id beside it is not
    // salvaged.
    defaults.setValue(IgnoreListStore::defaultsKey(), QVariantList{QStringLiteral("org.a"), qint64(3)});
    EXPECT_TRUE(IgnoreListStore(defaults).bundleIDs().isEmpty()) << "not an array of strings";
}

TEST(AppCatalogLogicTest, OffersEachRegularApplicationOnceSortedByName)
{
    using AppCatalogLogic::RawApp;
    // Four of the seven rows drop out: the repeated org.a, where the first name wins, the one not
    // marked regular, the one without an id, and the caller's own id. A blank name does not
    // exclude a row; its id is shown instead.
    const std::vector<RawApp> raw{
        {QStringLiteral("org.b"), QStringLiteral("beta"), true},
        {QStringLiteral("org.a"), QStringLiteral("Beta"), true},
        {QStringLiteral("org.a"), QStringLiteral("again"), true},
        {QStringLiteral("org.tray"), QStringLiteral("Tray"), false},
        {std::nullopt, QStringLiteral("None"), true},
        {QStringLiteral("org.self"), QStringLiteral("Ondrel"), true},
        {QStringLiteral("org.blank"), QStringLiteral("  "), true},
    };
    const auto apps = AppCatalogLogic::regularApps(raw, QStringLiteral("org.self"));
    ASSERT_EQ(apps.size(), 3u);
    // The two names differ only in case, and org.a comes first although org.b was listed before
    // it.
    EXPECT_EQ(apps[0], (InstalledApp{QStringLiteral("org.a"), QStringLiteral("Beta")}));
    EXPECT_EQ(apps[1], (InstalledApp{QStringLiteral("org.b"), QStringLiteral("beta")}));
    EXPECT_EQ(apps[2], (InstalledApp{QStringLiteral("org.blank"), QStringLiteral("org.blank")}));
    // Blank and absent names are passed over, so the third choice is used before the id is needed.
    EXPECT_EQ(AppCatalogLogic::chooseDisplayName(QStringLiteral(" "), std::nullopt, QStringLiteral("File"),
                                                 QStringLiteral("id")),
              QStringLiteral("File"));
}

TEST(AppCatalogLogicTest, RunningWindowsResolveThroughTheirProcessOrTheirClass)
{
    platform::FakeApplicationDirectory directory;
    directory.addProcess(100, {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")});
    directory.addProcess(300, {QStringLiteral("ondrel"), QStringLiteral("Ondrel")});
    directory.addEntry(QStringLiteral("firefox"), {QStringLiteral("Firefox"), std::nullopt, std::nullopt, std::nullopt});
    platform::FakeRunningWindowList windows;
    windows.windows = {
        {100, QStringLiteral("gnome-text-editor"), QStringLiteral("Gnome-text-editor"), true},
        // No process id: the class names the desktop entry (lower-cased here).
        {std::nullopt, QStringLiteral("Navigator"), QStringLiteral("Firefox"), true},
        // A process the directory does not know and a class no entry has.
        {200, QStringLiteral("stray"), QStringLiteral("Stray"), true},
        // A panel of the same editor is not a regular window.
        {100, QStringLiteral("gnome-text-editor"), QStringLiteral("Gnome-text-editor"), false},
        {300, QStringLiteral("Ondrel"), QStringLiteral("Ondrel"), true},
    };
    // Five windows give four raw entries. Entry 1 is the window without a process id, whose class
    // Firefox led to the entry firefox, and both its id and its name come from that entry.
    const std::vector<AppCatalogLogic::RawApp> raw = AppCatalogLogic::appsOfWindows(windows.clientWindows(), directory);
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(raw[1].bundleID, QStringLiteral("firefox"));
    EXPECT_EQ(raw[1].localizedName, QStringLiteral("Firefox"));

    // The window list is read inside the function, so the catalog sees the windows as they are
    // when it calls it, not as they were at construction.
    SystemAppCatalog catalog(directory, [&] { return AppCatalogLogic::appsOfWindows(windows.clientWindows(), directory); },
                             QStringLiteral("ondrel"));
    // Process 300 carries the catalog's own id and is left out, as are the stray window and the
    // editor's panel. The rest is ordered by name, so Firefox precedes Text Editor although its
    // window came second.
    EXPECT_EQ(catalog.runningRegularApps(),
              (std::vector<InstalledApp>{{QStringLiteral("firefox"), QStringLiteral("Firefox")},
                                         {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")}}));
}

TEST(PasteKeystrokeTest, TrustIsCheckedFirstThenTheKeyThenTheChord)
{
    platform::FakePasteKeystrokeTransport transport;
    // Trust and key both fail in the first attempt. NotTrusted with a resolve count of 0 shows
    // that trust is settled before a key is even looked up.
    transport.key.reset();
    EXPECT_EQ(LivePasteKeystrokeSender(transport, [] { return false; }).sendPasteKeystroke(),
              PasteKeystrokeResult::NotTrusted);
    EXPECT_EQ(transport.resolveCount, 0);
    EXPECT_EQ(LivePasteKeystrokeSender(transport, [] { return true; }).sendPasteKeystroke(),
              PasteKeystrokeResult::NoPasteKey);
    transport.key = 118;
    transport.postSucceeds = false;
    EXPECT_EQ(LivePasteKeystrokeSender(transport, [] { return true; }).sendPasteKeystroke(),
              PasteKeystrokeResult::PostFailed);
    transport.postSucceeds = true;
    EXPECT_EQ(LivePasteKeystrokeSender(transport, [] { return true; }).sendPasteKeystroke(),
              PasteKeystrokeResult::Posted);
    // Two attempts got as far as posting, but the one told to fail left no entry.
    EXPECT_EQ(transport.posted, std::vector<quint32>{118});
    // Either a key or a true second argument is enough; with neither, no paste key counts as
    // found.
    EXPECT_TRUE(PasteKeyAvailability::found(std::nullopt, true));
    EXPECT_FALSE(PasteKeyAvailability::found(std::nullopt, false));
    EXPECT_TRUE(PasteKeyAvailability::found(9, false));
}

TEST(PasteboardTypeTableTest, DecodesWhatOwnersSend)
{
    // The lengths are given because the text contains zero bytes, at which a plain C string would
    // end. After the little-endian byte order mark, the 8 bytes are four UTF-16 units; the last,
    // 0x00E9, becomes the two bytes c3 a9 in UTF-8, and the mark itself is dropped.
    const QByteArray utf16 = QByteArray("\xff\xfe", 2) + QByteArray("<\0b\0>\0\xe9\0", 8);
    EXPECT_EQ(PasteboardTypeTable::htmlAsUtf8(utf16), QByteArray("<b>\xc3\xa9"));
    EXPECT_EQ(PasteboardTypeTable::htmlAsUtf8("<p>x</p>"), QByteArray("<p>x</p>"));
    // Comment lines and addresses that are not files are skipped, and percent escapes are decoded,
    // so %20 becomes a space.
    EXPECT_EQ(PasteboardTypeTable::fileURLs("# comment\r\nhttps://example.com/\r\nfile:///tmp/a%20b\r\n"),
              QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b"))});
    // Here lines end in a bare newline, and the leading word is an action rather than an address,
    // so it must not turn into a file.
    EXPECT_EQ(PasteboardTypeTable::fileURLs("copy\nfile:///tmp/x"), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
    // The X11 type STRING is Latin-1, where the byte e9 is a whole character; read as UTF-8 it
    // would be an incomplete sequence.
    EXPECT_EQ(PasteboardTypeTable::decodeText(QStringLiteral("STRING"), "caf\xe9"), QStringLiteral("caf\u00e9"));
}

} // namespace
