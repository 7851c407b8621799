#pragma once

#include "FerrickCore/EnumTraits.h"

#include <QString>

#include <array>

namespace ferrick::stt {

/// How the dictation shortcut starts and stops a recording. Stored by its raw
/// value ("toggle", "holdToSpeak", "automatic"), matched exactly.
enum class DictationTriggerMode { Toggle, HoldToSpeak, Automatic };

/// The mode's name in the trigger choice ("Press to start and stop", …).
QString spokenName(DictationTriggerMode mode);
/// The sentence shown under the trigger choice.
QString hint(DictationTriggerMode mode);

} // namespace ferrick::stt

template<>
struct ferrick::core::EnumTraits<ferrick::stt::DictationTriggerMode> {
    static constexpr std::array cases = {
        EnumCase<ferrick::stt::DictationTriggerMode>{ferrick::stt::DictationTriggerMode::Toggle, u"toggle",
                                                     u"Press to start and stop"},
        EnumCase<ferrick::stt::DictationTriggerMode>{ferrick::stt::DictationTriggerMode::HoldToSpeak,
                                                     u"holdToSpeak", u"Hold to speak"},
        EnumCase<ferrick::stt::DictationTriggerMode>{ferrick::stt::DictationTriggerMode::Automatic, u"automatic",
                                                     u"Tap to toggle, hold to speak"},
    };
};
