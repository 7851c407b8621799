#pragma once

#include "FerrickPermissions/Seams.h"

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::permissions {

class PermissionEventRecorder;

/// The test channel's requester: records the request, then answers `result`
/// after `delaySeconds` on the main queue.
class RecordingPermissionRequester final : public PermissionRequesting
{
public:
    RecordingPermissionRequester(PermissionEventRecorder &recorder, PermissionState result, double delaySeconds,
                                 platform::MainQueue &queue);
    void request(PermissionKind kind, Completion completion) override;

private:
    PermissionEventRecorder &m_recorder;
    PermissionState m_result;
    double m_delay;
    platform::MainQueue &m_queue;
};

} // namespace ferrick::permissions
