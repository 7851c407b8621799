#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace ferrick::stt {

/// How one stopped dictation (or one recogniser run) ended.
struct DictationStopOutcome {
    struct Transcript {
        QString text;
        bool operator==(const Transcript &) const = default;
    };
    struct Silence {
        bool operator==(const Silence &) const = default;
    };
    struct NoModel {
        bool operator==(const NoModel &) const = default;
    };
    struct EngineFailure {
        bool operator==(const EngineFailure &) const = default;
    };
    std::variant<Transcript, Silence, NoModel, EngineFailure> value;

    static DictationStopOutcome transcript(QString text) { return {Transcript {std::move(text)}}; }
    static DictationStopOutcome silence() { return {Silence {}}; }
    static DictationStopOutcome noModel() { return {NoModel {}}; }
    static DictationStopOutcome engineFailure() { return {EngineFailure {}}; }

    /// The text of a transcript, else none.
    std::optional<QString> text() const
    {
        if (const auto *t = std::get_if<Transcript>(&value))
            return t->text;
        return std::nullopt;
    }
    bool isTranscript() const { return std::holds_alternative<Transcript>(value); }

    bool operator==(const DictationStopOutcome &) const = default;
};

/// The language asked of a recogniser: a two-letter code, or automatic detection.
struct STTLanguage {
    /// Empty for automatic detection.
    std::optional<QString> code;

    static STTLanguage automatic() { return {}; }
    static STTLanguage fromCode(QString code) { return {std::move(code)}; }
    bool isAuto() const { return !code.has_value(); }
    /// The code, or "auto".
    QString argument() const { return code.value_or(QStringLiteral("auto")); }

    bool operator==(const STTLanguage &) const = default;
};

/// The result of one recogniser run.
struct EngineRun {
    DictationStopOutcome outcome;
    /// The language the program reported, if any.
    std::optional<QString> detectedLanguage;

    bool operator==(const EngineRun &) const = default;
};

} // namespace ferrick::stt
