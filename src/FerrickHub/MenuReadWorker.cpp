/*
 * Moves blocking menu work off the caller's thread: a read or press runs on m_queue, then posts
 * its result to m_mainQueue, where the callback runs. Reads share a cancellation flag with the
 * caller; presses and plain tasks have none. Because one serial queue carries them all, a press
 * waits for a walk queued before it to end.
 */
#include "FerrickHub/MenuReadWorker.h"

#include "FerrickHub/MenuReader.h"
#include "Platform/MainQueue.h"
#include "Platform/MenuAXSource.h"

namespace ferrick::hub {

MenuReadWorker::MenuReadWorker(platform::MainQueue &mainQueue)
    : m_mainQueue(mainQueue)
    , m_queue(QStringLiteral("ondrel.menu-reader"))
{
}

// m_queue is declared last and so destroyed first, while tasks that captured `this` can still
// reach m_mainQueue.
MenuReadWorker::~MenuReadWorker() = default;

std::shared_ptr<MenuReadCancellation> MenuReadWorker::read(std::shared_ptr<platform::MenuAXSource> source,
                                                           MenuReadLimits limits, std::function<double()> now,
                                                           std::function<void(MenuReadResult)> done)
{
    auto cancellation = std::make_shared<MenuReadCancellation>();
    m_queue.async([this, source = std::move(source), limits, now = std::move(now), done = std::move(done),
                   cancellation]() mutable {
        if (cancellation->isCancelled())
            return;
        MenuReadResult result =
            MenuReader::read(*source, limits, now, [cancellation] { return cancellation->isCancelled(); });
        if (cancellation->isCancelled())
            return;
        m_mainQueue.post([cancellation, done = std::move(done), result = std::move(result)]() mutable {
            // Checked again on the main queue, because a cancel may come after the result was
            // posted.
            if (!cancellation->isCancelled())
                done(std::move(result));
        });
    });
    return cancellation;
}

void MenuReadWorker::press(std::shared_ptr<platform::MenuAXSource> source, MenuItemEntry entry,
                           std::function<void(MenuPressOutcome)> done)
{
    m_queue.async([this, source = std::move(source), entry = std::move(entry), done = std::move(done)]() mutable {
        const MenuPressOutcome outcome = MenuItemPresser::press(entry, *source);
        m_mainQueue.post([done = std::move(done), outcome] { done(outcome); });
    });
}

void MenuReadWorker::run(std::function<void()> task)
{
    m_queue.async(std::move(task));
}

} // namespace ferrick::hub
