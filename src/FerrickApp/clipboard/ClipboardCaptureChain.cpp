/*
 * Builds the objects that watch the pasteboard and record its changes, and ties them together by
 * reference inside one heap-allocated struct. A change reported by the observer goes to the
 * capture service, along with the callback to run once the change has been handled. Dictation's
 * restore coordinator and the text check work on the same pasteboard, access provider, read gate
 * and scheduler. Construction wires everything but starts nothing; start() sets the observer
 * going, and teardown has to release users ahead of the objects they refer to.
 */
#include "FerrickApp/clipboard/ClipboardCaptureChain.h"

#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/DictationClipboardRestoreCoordinator.h"
#include "FerrickClipboard/DictationRestoreLive.h"
#include "FerrickClipboard/FrontmostActivityWriterIdentifier.h"
#include "FerrickClipboard/FrontmostApplicationTracker.h"
#include "FerrickClipboard/GeneralPasteboardContentReader.h"
#include "FerrickClipboard/IgnoreListStore.h"
#include "FerrickClipboard/PasteboardAccessState.h"
#include "FerrickClipboard/PasteboardObserver.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "FerrickClipboard/PasteboardTextCheck.h"

namespace ferrick::app {

using namespace clipboard;

// Declaration order matters here: `changeCount` and `ignoreList` are initialised from `services`,
// so `services` has to stay in front of them. The pointers below are filled in by the chain's
// constructor.
struct ClipboardCaptureChain::Parts {
    Services services;
    GeneralPasteboardAccessProvider access;
    GeneralPasteboardChangeCountProvider changeCount{services.pasteboard};
    IgnoreListStore ignoreList{services.defaults};
    std::unique_ptr<FrontmostApplicationTracker> tracker;
    std::unique_ptr<FrontmostActivityWriterIdentifier> writers;
    std::shared_ptr<GeneralPasteboardContentReader> reader;
    std::unique_ptr<ClipboardCaptureService> capture;
    std::unique_ptr<PasteboardObserver> observer;
    std::unique_ptr<LiveDictationPasteboard> dictationPasteboard;
    std::unique_ptr<LiveDictationSnapshotTaker> snapshotTaker;
    std::unique_ptr<MainQueueDictationScheduler> scheduler;
    std::unique_ptr<DictationClipboardRestoreCoordinator> restore;
    std::unique_ptr<PasteboardTextCheck> textCheck;

    explicit Parts(Services s)
        : services(s)
    {
    }

    // Without a tracker this gives a default-constructed value, so the capture service and the
    // coordinator can ask for the front application in either case.
    FrontmostApplication frontmost() const { return tracker ? tracker->current() : FrontmostApplication{}; }
};

ClipboardCaptureChain::ClipboardCaptureChain(Services services, ClipboardHistoryStore &store,
                                             std::function<void()> afterCapture)
    : d(std::make_unique<Parts>(services))
{
    // The lambdas below keep a reference to Parts. It stays valid because Parts sits on the heap
    // behind `d` and owns the objects that hold those lambdas.
    Parts &p = *d;
    // Without a directory both pointers stay null: frontmost() then falls back to its empty value,
    // and the capture service is handed a null writer identifier.
    if (services.applications) {
        p.tracker = std::make_unique<FrontmostApplicationTracker>(services.frontApplication, *services.applications,
                                                                  services.ownProcessId);
        p.writers = std::make_unique<FrontmostActivityWriterIdentifier>(*p.tracker);
    }
    // Shared because the capture service receives the pointer itself, while the snapshot taker
    // below gets a plain reference.
    p.reader = std::make_shared<GeneralPasteboardContentReader>(services.pasteboard, services.applications);
    auto frontmost = [&p] { return p.frontmost(); };
    p.capture = std::make_unique<ClipboardCaptureService>(ClipboardCaptureService::Dependencies{
        p.reader, store, services.defaults, services.mainQueue, p.access, PasteboardReadGate::shared(), frontmost,
        &p.ignoreList, p.writers.get(), &p.changeCount});
    // The closure keeps `afterCapture` and passes it along on each change, so one callback serves
    // the whole life of the observer.
    p.observer = std::make_unique<PasteboardObserver>(p.changeCount, services.mainQueue,
                                                      [&p, afterCapture = std::move(afterCapture)] {
                                                          p.capture->handlePasteboardChange(afterCapture);
                                                      });
    p.dictationPasteboard = std::make_unique<LiveDictationPasteboard>(services.pasteboard);
    p.snapshotTaker = std::make_unique<LiveDictationSnapshotTaker>(*p.reader, PasteboardReadGate::shared());
    p.scheduler = std::make_unique<MainQueueDictationScheduler>(services.mainQueue);
    p.restore = std::make_unique<DictationClipboardRestoreCoordinator>(DictationClipboardRestoreCoordinator::Dependencies{
        *p.dictationPasteboard, *p.capture, *p.scheduler, *p.snapshotTaker, p.access, frontmost, *p.scheduler,
        services.mainQueue});
    p.textCheck = std::make_unique<PasteboardTextCheck>(services.pasteboard, p.access, PasteboardReadGate::shared(),
                                                        *p.scheduler, services.mainQueue);
}

ClipboardCaptureChain::~ClipboardCaptureChain()
{
    // Users before what they use: each joins its own reader thread first.
    d->observer.reset();
    d->textCheck.reset();
    // The coordinator was built with a reference to the capture service, so it has to go before
    // `capture` does. The scheduler and snapshot taker it also refers to are destroyed later, with
    // the rest of Parts.
    d->restore.reset();
    d->capture.reset();
}

void ClipboardCaptureChain::start()
{
    d->observer->start();
}

void ClipboardCaptureChain::stop()
{
    d->observer->stop();
    // The service outlives stop(), so a capture that finishes late would otherwise still reach
    // whoever set this callback.
    d->capture->onImageCaptured = nullptr;
}

ClipboardCaptureService &ClipboardCaptureChain::captureService()
{
    return *d->capture;
}

PasteboardObserver &ClipboardCaptureChain::observer()
{
    return *d->observer;
}

IgnoreListStore &ClipboardCaptureChain::ignoreList()
{
    return d->ignoreList;
}

DictationClipboardRestoreCoordinator &ClipboardCaptureChain::restoreCoordinator()
{
    return *d->restore;
}

FrontmostApplication ClipboardCaptureChain::frontmost() const
{
    return d->frontmost();
}

PasteboardTextCheck &ClipboardCaptureChain::textCheck()
{
    return *d->textCheck;
}

} // namespace ferrick::app
