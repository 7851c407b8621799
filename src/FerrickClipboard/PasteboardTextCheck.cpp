/*
 * Answers whether the clipboard's plain text equals a given text: yes, no, or none when that
 * cannot be known. The read runs on a serial queue under the process-wide gate while a ceiling
 * timer runs beside it. Both offer their result to one race, and the first to arrive gives the
 * answer.
 */
#include "FerrickClipboard/PasteboardTextCheck.h"

#include "FerrickClipboard/DictationRestoreSeams.h"
#include "FerrickClipboard/PasteboardAccessState.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "FerrickClipboard/PasteboardReadRace.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "Platform/MainQueue.h"
#include "Platform/Pasteboard.h"
#include "Platform/SerialQueue.h"

namespace ferrick::clipboard {

namespace {

using platform::PasteboardReadStatus;

struct TextRead {
    /// False when the owner did not answer (in time): the answer is unknown.
    bool answered = true;
    std::optional<QString> text;
};

/// The clipboard's plain text, within the deadline.
TextRead readText(platform::Pasteboard &pasteboard, std::chrono::steady_clock::time_point deadline)
{
    // Only these two statuses leave the answer unknown. Any other unsuccessful read counts as
    // answered without text, which holds() turns into false.
    auto unanswered = [](PasteboardReadStatus s) {
        return s == PasteboardReadStatus::TimedOut || s == PasteboardReadStatus::Failed;
    };
    const auto types = pasteboard.readTypes(deadline);
    if (!types.isRead())
        return {!unanswered(types.status), std::nullopt};
    const auto target = PasteboardTypeTable::firstOffered(types.types, PasteboardTypeTable::textTargets());
    // The owner answered but offers no text: the defaults mean answered, no text.
    if (!target)
        return {};
    const auto data = pasteboard.readData(*target, deadline, 20 * 1024 * 1024);
    if (!data.isRead())
        return {!unanswered(data.status), std::nullopt};
    return {true, PasteboardTypeTable::decodeText(*target, data.data)};
}

} // namespace

PasteboardTextCheck::PasteboardTextCheck(platform::Pasteboard &pasteboard, const PasteboardAccessProviding &access,
                                         PasteboardReadGate &gate, DictationCeilingTimer &timer,
                                         platform::MainQueue &mainQueue)
    : m_pasteboard(pasteboard)
    , m_access(access)
    , m_gate(gate)
    , m_timer(timer)
    , m_mainQueue(mainQueue)
    , m_self(std::make_shared<PasteboardTextCheck *>(this))
    , m_readQueue(std::make_unique<platform::SerialQueue>(QStringLiteral("com.ondrel.clipboard.text-check")))
{
}

PasteboardTextCheck::~PasteboardTextCheck()
{
    *m_self = nullptr;
    m_readQueue.reset();
}

void PasteboardTextCheck::holds(const QString &text, double ceiling, std::function<void(std::optional<bool>)> answer,
                                Read read)
{
    // Asks is refused like Denied, since a read would prompt the person. The answer then runs
    // before holds() returns, so the caller must be ready for it.
    if (m_access.currentAccess() != PasteboardAccessState::Reads) {
        answer(std::nullopt);
        return;
    }
    std::weak_ptr<PasteboardTextCheck *> weak = m_self;
    auto ceilingWork = std::make_shared<std::unique_ptr<DictationScheduledWork>>();
    // The race needs the timer's handle to cancel it, and the timer needs the race, so the handle
    // sits in a shared slot filled after both exist. Once the checker is destroyed, the result is
    // dropped and the answer is never called.
    auto race = PasteboardReadRace<bool>::make([weak, ceilingWork, answer = std::move(answer)](std::optional<bool> v) {
        const auto alive = weak.lock();
        if (!alive || !*alive)
            return;
        if (*ceilingWork)
            (*ceilingWork)->cancel();
        answer(v);
    });
    *ceilingWork = m_timer.fire(ceiling, [race] { race->finish(std::nullopt); });
    // The read's own deadline: a little past the ceiling, so a read the
    // ceiling has given up on still ends and frees the gate and the queue.
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(qint64(ceiling * 1000) + 1000);
    // The deadline was fixed before queueing, so waiting for an earlier job or the gate uses it
    // up: a ceiling of 0.25 gives 250 + 1000 = 1250 ms in all. The job holds pointers to the
    // pasteboard, gate and main queue, not to the checker, so those three must outlive it.
    m_readQueue->async([race, read = std::move(read), text, pasteboard = &m_pasteboard, gate = &m_gate,
                        queue = &m_mainQueue, deadline] {
        // A given read runs inside the gate and must not enter it again, as that would deadlock.
        // When it yields none, the clipboard itself is read.
        const TextRead found = gate->withLock([&]() -> TextRead {
            if (read) {
                if (auto given = read())
                    return {true, given};
            }
            return readText(*pasteboard, deadline);
        });
        std::optional<bool> holds;
        // Both sides are composed first, so "é" as one character equals "e" plus a combining
        // accent. Otherwise the match is exact: a trailing newline makes it false.
        if (found.answered)
            holds = found.text && found.text->normalized(QString::NormalizationForm_C)
                                      == text.normalized(QString::NormalizationForm_C);
        queue->post([race, holds] { race->finish(holds); });
    });
}

} // namespace ferrick::clipboard
