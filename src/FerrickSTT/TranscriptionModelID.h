#pragma once

#include "FerrickSTT/STTEngine.h"
#include "FerrickSTT/WhisperModelID.h"

#include <QString>

#include <optional>
#include <variant>

namespace ferrick::stt {

/// The one Parakeet model.
enum class ParakeetModelID { Tdt06bV3 };

} // namespace ferrick::stt

template<>
struct ferrick::core::EnumTraits<ferrick::stt::ParakeetModelID> {
    static constexpr std::array cases = {
        EnumCase<ferrick::stt::ParakeetModelID>{ferrick::stt::ParakeetModelID::Tdt06bV3, u"tdt-0.6b-v3",
                                                u"Parakeet v3"},
    };
};

namespace ferrick::stt {

/// The identity of one model of either engine; what the settings store.
class TranscriptionModelID
{
public:
    TranscriptionModelID(WhisperModelID id) : m_value(id) {}
    TranscriptionModelID(ParakeetModelID id) : m_value(id) {}

    /// Parses a stored key: a bare Whisper raw value, "whisper:<raw>" or
    /// "parakeet:tdt-0.6b-v3". Exact and case-sensitive; anything else is none.
    static std::optional<TranscriptionModelID> fromStorageKey(const QString &key);

    STTEngine engine() const;
    /// "whisper:<raw>" or "parakeet:<raw>".
    QString storageKey() const;
    QString displayName() const;

    std::optional<WhisperModelID> whisper() const;
    std::optional<ParakeetModelID> parakeet() const;

    bool operator==(const TranscriptionModelID &) const = default;
    /// Orders Whisper before Parakeet, then by case; for use as a map key.
    bool operator<(const TranscriptionModelID &other) const;

private:
    std::variant<WhisperModelID, ParakeetModelID> m_value;
};

} // namespace ferrick::stt
