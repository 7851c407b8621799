/*
 * Turns Escape presses seen by a key event transport into calls of one callback on the main queue.
 * The transport's handler filters events and posts a task; the task then looks the monitor up
 * through a weak handle. install() creates that handle and uninstall() drops it, so a task still
 * queued by then finds nothing and ends quietly.
 */
#include "FerrickSTT/DictationEscapeMonitor.h"

#include "Platform/HotkeyEventTransport.h"
#include "Platform/MainQueue.h"

namespace ferrick::stt {

DictationEscapeMonitor::DictationEscapeMonitor(std::unique_ptr<platform::HotkeyEventTransport> transport,
                                               platform::MainQueue &mainQueue, std::function<void()> onEscape)
    : m_transport(std::move(transport))
    , m_mainQueue(mainQueue)
    , m_onEscape(std::move(onEscape))
{
}

DictationEscapeMonitor::~DictationEscapeMonitor()
{
    uninstall();
}

bool DictationEscapeMonitor::install()
{
    if (m_installed)
        return true;
    if (!m_transport)
        return false;
    m_self = std::make_shared<DictationEscapeMonitor *>(this);
    // The handler and its tasks hold weak copies, so resetting m_self is enough to expire them
    // together.
    std::weak_ptr<DictationEscapeMonitor *> weak = m_self;
    platform::MainQueue *queue = &m_mainQueue;
    // Called on the transport's thread; the answer is always to let the key
    // through, so Escape keeps working in the focused application.
    const bool started = m_transport->start(
        [weak, queue](const core::HotkeyKeyEvent &event) {
            if (event.kind == core::HotkeyKeyEvent::Kind::KeyDown && event.keyCode == escapeKeyCode
                && !event.isRepeat) {
                queue->post([weak] {
                    if (auto self = weak.lock(); self && (*self)->m_onEscape)
                        (*self)->m_onEscape();
                });
            }
            return core::HotkeyDisposition::PassThrough;
        },
        [] {});
    if (!started) {
        // After a failed start m_installed is still false, so install() can be called again.
        m_self.reset();
        return false;
    }
    m_installed = true;
    return true;
}

void DictationEscapeMonitor::uninstall()
{
    if (!m_installed)
        return;
    m_installed = false;
    m_transport->stop();
    m_self.reset();
}

} // namespace ferrick::stt
