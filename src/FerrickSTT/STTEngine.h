#pragma once

#include "FerrickCore/EnumTraits.h"

#include <array>

namespace ferrick::stt {

/// The two engine families a transcription model runs on.
enum class STTEngine { Whisper, Parakeet };

} // namespace ferrick::stt

template<>
struct ferrick::core::EnumTraits<ferrick::stt::STTEngine> {
    static constexpr std::array cases = {
        EnumCase<ferrick::stt::STTEngine>{ferrick::stt::STTEngine::Whisper, u"whisper"},
        EnumCase<ferrick::stt::STTEngine>{ferrick::stt::STTEngine::Parakeet, u"parakeet"},
    };
};
