/*
 * Splits a stored key at its first colon and matches the prefix to an engine, then looks up the
 * rest among that engine's raw values. The accessors go the other way: each asks the variant which
 * engine's id it holds and answers from that one. The text from storageKey() has a prefix, so a
 * bare key is accepted on reading but not written back in that form.
 */
#include "FerrickSTT/TranscriptionModelID.h"

namespace ferrick::stt {

std::optional<TranscriptionModelID> TranscriptionModelID::fromStorageKey(const QString &key)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    // Without a colon only the Whisper values are tried; a bare Parakeet value is not looked up as
    // Parakeet.
    if (colon < 0) {
        if (const auto id = core::fromRaw<WhisperModelID>(key))
            return TranscriptionModelID(*id);
        return std::nullopt;
    }
    const QString prefix = key.left(colon);
    // For "parakeet:tdt-0.6b-v3" the colon is at 8, so the rest starts at 9.
    const QString rest = key.mid(colon + 1);
    if (prefix == QLatin1String("whisper")) {
        if (const auto id = core::fromRaw<WhisperModelID>(rest))
            return TranscriptionModelID(*id);
        return std::nullopt;
    }
    if (prefix == QLatin1String("parakeet")) {
        if (const auto id = core::fromRaw<ParakeetModelID>(rest))
            return TranscriptionModelID(*id);
    }
    return std::nullopt;
}

STTEngine TranscriptionModelID::engine() const
{
    return std::holds_alternative<WhisperModelID>(m_value) ? STTEngine::Whisper : STTEngine::Parakeet;
}

QString TranscriptionModelID::storageKey() const
{
    if (const auto *id = std::get_if<WhisperModelID>(&m_value))
        return QStringLiteral("whisper:") + core::rawValue(*id);
    return QStringLiteral("parakeet:") + core::rawValue(std::get<ParakeetModelID>(m_value));
}

QString TranscriptionModelID::displayName() const
{
    if (const auto *id = std::get_if<WhisperModelID>(&m_value))
        return core::displayName(*id);
    return core::displayName(std::get<ParakeetModelID>(m_value));
}

std::optional<WhisperModelID> TranscriptionModelID::whisper() const
{
    if (const auto *id = std::get_if<WhisperModelID>(&m_value))
        return *id;
    return std::nullopt;
}

std::optional<ParakeetModelID> TranscriptionModelID::parakeet() const
{
    if (const auto *id = std::get_if<ParakeetModelID>(&m_value))
        return *id;
    return std::nullopt;
}

bool TranscriptionModelID::operator<(const TranscriptionModelID &other) const
{
    // A variant compares the index of its alternative first, and the ids only when both sides hold
    // the same engine.
    return m_value < other.m_value;
}

} // namespace ferrick::stt
