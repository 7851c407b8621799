#pragma once

#include "FerrickCore/EnumTraits.h"

#include <array>

namespace ferrick::stt {

/// Where the one dictation stands: the microphone is open (recording), the
/// outcome is being worked out (transcribing), or a dictation has just failed
/// (shown only for the instant before idle).
enum class STTStatus { Idle, Recording, Transcribing, Failed };

} // namespace ferrick::stt

template<>
struct ferrick::core::EnumTraits<ferrick::stt::STTStatus> {
    static constexpr std::array cases = {
        EnumCase<ferrick::stt::STTStatus>{ferrick::stt::STTStatus::Idle, u"idle"},
        EnumCase<ferrick::stt::STTStatus>{ferrick::stt::STTStatus::Recording, u"recording"},
        EnumCase<ferrick::stt::STTStatus>{ferrick::stt::STTStatus::Transcribing, u"transcribing"},
        EnumCase<ferrick::stt::STTStatus>{ferrick::stt::STTStatus::Failed, u"failed"},
    };
};
