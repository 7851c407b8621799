#pragma once

#include "FerrickCore/EnumTraits.h"

#include <array>

namespace ferrick::stt {

/// The five Whisper models; the raw value names the file and the stored choice.
enum class WhisperModelID { Tiny, Base, Small, Medium, LargeV3Turbo };

} // namespace ferrick::stt

template<>
struct ferrick::core::EnumTraits<ferrick::stt::WhisperModelID> {
    using ID = ferrick::stt::WhisperModelID;
    static constexpr std::array cases = {
        EnumCase<ID>{ID::Tiny, u"tiny", u"Tiny"},
        EnumCase<ID>{ID::Base, u"base", u"Base"},
        EnumCase<ID>{ID::Small, u"small", u"Small"},
        EnumCase<ID>{ID::Medium, u"medium", u"Medium"},
        EnumCase<ID>{ID::LargeV3Turbo, u"large-v3-turbo", u"Large v3 Turbo"},
    };
};
