/*
 * Carries the clipboard's earlier content across a dictation. prepareSnapshot() races a read on
 * the snapshot queue against a ceiling and leaves the winner in m_prepared; beginDelivery() hands
 * that content out and writes the text; scheduleRestoreDecision() keeps it in m_pending until
 * decideRestore() puts it back or drops it. A new preparation or delivery that finds a restore
 * pending takes over its original. Apart from the read itself, state changes happen on the main
 * thread, so they need no lock.
 */
#include "FerrickClipboard/DictationClipboardRestoreCoordinator.h"

#include "FerrickClipboard/DictationEchoSuppressing.h"
#include "FerrickClipboard/PasteboardAccessState.h"
#include "FerrickClipboard/PasteboardReadRace.h"
#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"

namespace ferrick::clipboard {

DictationClipboardRestoreCoordinator::DictationClipboardRestoreCoordinator(Dependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_self(std::make_shared<DictationClipboardRestoreCoordinator *>(this))
    , m_snapshotQueue(
          std::make_unique<platform::SerialQueue>(QStringLiteral("com.ondrel.clipboard.dictation-snapshot")))
{
}

// Clearing the shared cell first turns callbacks that still arrive into no-ops. Resetting the
// queue waits for a running read, so the snapshot taker and main queue it points to must outlive
// this object.
DictationClipboardRestoreCoordinator::~DictationClipboardRestoreCoordinator()
{
    *m_self = nullptr;
    if (m_ceiling)
        m_ceiling->cancel();
    if (m_pending)
        m_pending->work->cancel();
    m_snapshotQueue.reset();
}

void DictationClipboardRestoreCoordinator::prepareSnapshot(bool keepsInClipboard, double ceiling,
                                                           std::function<void()> done)
{
    m_prepared.reset();
    // Raised before any early return, so a read still under way is outdated even when this call
    // starts none. If that read carries 1 and this call makes it 2, snapshotDecided() drops its
    // result.
    const quint64 generation = ++m_generation;
    if (m_ceiling) {
        m_ceiling->cancel();
        m_ceiling.reset();
    }
    // Holds done by reference, so it may be called only before done is moved into the race's
    // callback below.
    auto finish = [&done] {
        if (done)
            done();
    };
    if (keepsInClipboard)
        return finish();
    if (m_pending) {
        // The clipboard holds the previous dictation's text. Taking the
        // pending restore's content over here (instead of leaving it to
        // beginDelivery) means a restore firing in between cannot run with
        // nothing left to bring the person's content back afterwards.
        m_pending->work->cancel();
        m_prepared = std::move(m_pending->original);
        m_pending.reset();
        return finish();
    }
    if (m_deps.access.currentAccess() != PasteboardAccessState::Reads)
        return finish();

    // Asked here, before the read is queued, and passed along by value, so the snapshot queue
    // never calls frontmost itself.
    const FrontmostApplication front = m_deps.frontmost ? m_deps.frontmost() : FrontmostApplication{};
    std::weak_ptr<DictationClipboardRestoreCoordinator *> weak = m_self;
    auto race = PasteboardReadRace<PasteboardSnapshot>::make(
        [weak, generation, done = std::move(done)](std::optional<PasteboardSnapshot> result) {
            const auto alive = weak.lock();
            if (!alive || !*alive)
                return;
            (*alive)->snapshotDecided(generation, std::move(result));
            // Also runs when snapshotDecided() dropped an outdated result, so a replaced request
            // still gets its callback.
            if (done)
                done();
        });
    // If the ceiling wins, the result is nullopt and the next delivery has nothing to put back.
    m_ceiling = m_deps.ceilingTimer.fire(ceiling, [race] { race->finish(std::nullopt); });
    // The losing read is not cancelled: it ends by its own deadline and its
    // result, posted to the main queue, is ignored by the race.
    m_snapshotQueue->async([race, taker = &m_deps.snapshotTaker, queue = &m_deps.mainQueue, front] {
        auto snapshot = taker->takeSnapshot(front);
        queue->post([race, snapshot = std::move(snapshot)]() mutable { race->finish(std::move(snapshot)); });
    });
}

void DictationClipboardRestoreCoordinator::snapshotDecided(quint64 generation,
                                                           std::optional<PasteboardSnapshot> snapshot)
{
    if (generation != m_generation)
        return; // a later prepareSnapshot() replaced this one
    if (m_ceiling) {
        m_ceiling->cancel();
        m_ceiling.reset();
    }
    m_prepared = std::move(snapshot);
}

DictationClipboardRestoreCoordinator::Delivery DictationClipboardRestoreCoordinator::beginDelivery(const QString &text,
                                                                                                   bool concealed)
{
    Delivery delivery;
    if (m_pending) {
        m_pending->work->cancel();
        delivery.original = std::move(m_pending->original);
        m_pending.reset();
        m_prepared.reset();
    } else {
        // The exchange empties m_prepared; a plain move would leave the optional engaged, and a
        // second delivery could take a hollow snapshot.
        delivery.original = std::exchange(m_prepared, std::nullopt);
    }
    delivery.changeCountAtDelivery = m_deps.pasteboard.writeDelivery(text, concealed);
    return delivery;
}

void DictationClipboardRestoreCoordinator::scheduleRestoreDecision(PasteboardSnapshot original, double afterSeconds,
                                                                   std::function<bool(qint64)> shouldRestore)
{
    std::weak_ptr<DictationClipboardRestoreCoordinator *> weak = m_self;
    // The closure gets its own copy of original, because the one in m_pending may be moved out by
    // a later takeover.
    auto work = m_deps.scheduler.schedule(afterSeconds, [weak, original, shouldRestore = std::move(shouldRestore)] {
        const auto alive = weak.lock();
        if (alive && *alive)
            (*alive)->decideRestore(original, shouldRestore);
    });
    m_pending = Pending{std::move(original), std::move(work)};
}

void DictationClipboardRestoreCoordinator::decideRestore(const PasteboardSnapshot &original,
                                                         const std::function<bool(qint64)> &shouldRestore)
{
    // The decision is running, so nothing is left to cancel or take over. original refers to the
    // closure's copy and survives this reset.
    m_pending.reset();
    if (!shouldRestore(m_deps.pasteboard.currentChangeCount()))
        return;
    // Announced before the write, so that the capture side already knows the content when the
    // clipboard changes.
    m_deps.echoSuppression.suppressEcho(original);
    m_deps.pasteboard.restore(original);
}

} // namespace ferrick::clipboard
