/*
 * Answers permission requests with a preset state: the kind is recorded at once, and the
 * completion gets the state later through the main queue.
 */
#include "FerrickPermissions/RecordingPermissionRequester.h"

#include "FerrickPermissions/PermissionEventRecorder.h"

#include "Platform/MainQueue.h"

namespace ferrick::permissions {

RecordingPermissionRequester::RecordingPermissionRequester(PermissionEventRecorder &recorder, PermissionState result,
                                                           double delaySeconds, platform::MainQueue &queue)
    : m_recorder(recorder)
    , m_result(result)
    , m_delay(delaySeconds)
    , m_queue(queue)
{
}

void RecordingPermissionRequester::request(PermissionKind kind, Completion completion)
{
    m_recorder.recordRequestFired(kind);
    // The task holds its own copy of the result and does not use `this`, so it can run after the
    // requester is gone. An empty completion is skipped.
    m_queue.postAfter(m_delay, [completion = std::move(completion), result = m_result] {
        if (completion)
            completion(result);
    });
}

} // namespace ferrick::permissions
