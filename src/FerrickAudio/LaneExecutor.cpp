/*
 * Runs each piece of work on the executor's own serial queue, then posts its bool result to the
 * main queue for the completion.
 */
#include "FerrickAudio/LaneExecutor.h"

#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"

namespace ferrick::audio {

SerialLaneExecutor::SerialLaneExecutor(platform::MainQueue &mainQueue, const QString &queueName)
    : m_mainQueue(mainQueue)
    , m_queue(std::make_unique<platform::SerialQueue>(queueName))
{
}

SerialLaneExecutor::~SerialLaneExecutor() = default;

void SerialLaneExecutor::run(std::function<bool()> work, std::function<void(bool)> completion)
{
    // Captures the main queue's address rather than `this`; that queue must outlive the queued
    // work.
    m_queue->async([work = std::move(work), completion = std::move(completion), queue = &m_mainQueue] {
        const bool result = work();
        if (completion)
            queue->post([completion, result] { completion(result); });
    });
}

} // namespace ferrick::audio
