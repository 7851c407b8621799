/*
 * Connects the dictation restore interfaces to the real clipboard, content reader and main queue.
 * The classes hold only references, so the objects passed in must outlive them. Delayed work is
 * posted to the main queue, and the returned handle keeps the task's id for cancelling.
 */
#include "FerrickClipboard/DictationRestoreLive.h"

#include "FerrickClipboard/GeneralPasteboardContentReader.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "Platform/MainQueue.h"
#include "Platform/Pasteboard.h"

namespace ferrick::clipboard {

namespace {

// Has no destructor of its own, so dropping the handle leaves the task queued; only cancel()
// withdraws it.
class MainQueueWork final : public DictationScheduledWork
{
public:
    MainQueueWork(platform::MainQueue &queue, platform::MainQueue::TaskId id)
        : m_queue(queue)
        , m_id(id)
    {
    }
    void cancel() override { m_queue.cancel(m_id); }

private:
    platform::MainQueue &m_queue;
    platform::MainQueue::TaskId m_id;
};

} // namespace

LiveDictationPasteboard::LiveDictationPasteboard(platform::Pasteboard &pasteboard)
    : m_pasteboard(pasteboard)
{
}

qint64 LiveDictationPasteboard::writeDelivery(const QString &text, bool concealed)
{
    auto item = PasteboardTypeTable::textRepresentations(text);
    if (concealed) {
        for (auto &marker : PasteboardTypeTable::concealedMarkers())
            item.push_back(std::move(marker));
    }
    // Text and markers go out together, so the text is never on the clipboard without its markers
    // and one change count covers both.
    return m_pasteboard.write(std::move(item));
}

qint64 LiveDictationPasteboard::currentChangeCount()
{
    return m_pasteboard.changeCount();
}

void LiveDictationPasteboard::restore(const PasteboardSnapshot &snapshot)
{
    snapshot.restore(m_pasteboard);
}

LiveDictationSnapshotTaker::LiveDictationSnapshotTaker(GeneralPasteboardContentReader &reader,
                                                       PasteboardReadGate &gate)
    : m_reader(reader)
    , m_gate(gate)
{
}

std::optional<PasteboardSnapshot> LiveDictationSnapshotTaker::takeSnapshot(const FrontmostApplication &frontmost)
{
    return m_reader.captureFull(frontmost, m_gate);
}

MainQueueDictationScheduler::MainQueueDictationScheduler(platform::MainQueue &mainQueue)
    : m_mainQueue(mainQueue)
{
}

std::unique_ptr<DictationScheduledWork> MainQueueDictationScheduler::schedule(double afterSeconds,
                                                                              std::function<void()> work)
{
    // The closure moves into the queue's task; the handle keeps just the id.
    return std::make_unique<MainQueueWork>(m_mainQueue, m_mainQueue.postAfter(afterSeconds, std::move(work)));
}

std::unique_ptr<DictationScheduledWork> MainQueueDictationScheduler::fire(double afterSeconds,
                                                                          std::function<void()> closure)
{
    // A ceiling is an ordinary delayed task, so one object can serve as both scheduler and ceiling
    // timer.
    return schedule(afterSeconds, std::move(closure));
}

} // namespace ferrick::clipboard
