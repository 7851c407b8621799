#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace ferrick::stt {

/// The result of recognising one piece of audio.
class PieceRecognition
{
public:
    /// The worker answered with non-empty (cleaned) text.
    struct Text {
        QString text;
        bool operator==(const Text &) const = default;
    };
    /// The worker answered, but nothing speech-like was left.
    struct Silence {
        bool operator==(const Silence &) const = default;
    };
    /// No usable answer; the reason is in PieceRecognizing::lastFailure().
    struct Failure {
        bool operator==(const Failure &) const = default;
    };

    PieceRecognition(Text value) : m_value(std::move(value)) {}
    PieceRecognition(Silence value) : m_value(value) {}
    PieceRecognition(Failure value) : m_value(value) {}

    static PieceRecognition text(QString text) { return Text {std::move(text)}; }
    static PieceRecognition silence() { return Silence {}; }
    static PieceRecognition failure() { return Failure {}; }

    bool isText() const { return std::holds_alternative<Text>(m_value); }
    bool isSilence() const { return std::holds_alternative<Silence>(m_value); }
    bool isFailure() const { return std::holds_alternative<Failure>(m_value); }
    /// The text of a Text result, else none.
    std::optional<QString> textValue() const
    {
        if (const auto *value = std::get_if<Text>(&m_value))
            return value->text;
        return std::nullopt;
    }

    bool operator==(const PieceRecognition &) const = default;

private:
    std::variant<Text, Silence, Failure> m_value;
};

/// Recognises pieces of dictation audio on a resident engine.
class PieceRecognizing
{
public:
    virtual ~PieceRecognizing() = default;

    /// Recognises 16 kHz mono samples (full scale ±1.0). Pieces are handled
    /// strictly one after another in the order submitted; `completion` runs on
    /// the main thread.
    virtual void recognize(std::vector<float> samples, std::function<void(PieceRecognition)> completion) = 0;
    /// Makes sure a worker is loaded and ready; `completion` runs on the main thread.
    virtual void warmUp(std::function<void()> completion = {}) = 0;
    /// Ends the worker at once. Safe from any thread.
    virtual void shutdown() = 0;
    /// The text of the last failure; cleared by every successful answer.
    virtual std::optional<QString> lastFailure() const = 0;
};

} // namespace ferrick::stt
