#include "FerrickCore/HotkeyRecordingState.h"

namespace ferrick::core {

bool HotkeyRecordingState::ended()
{
    if (m_activeCount <= 0)
        return false;
    --m_activeCount;
    return true;
}

} // namespace ferrick::core
