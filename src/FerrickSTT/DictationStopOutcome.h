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
        /// The recogniser could not load the model (a damaged or foreign file),
        /// as opposed to failing on this recording.
        bool modelNotLoaded = false;
        bool operator==(const EngineFailure &) const = default;
    };
    std::variant<Transcript, Silence, NoModel, EngineFailure> value;

    static DictationStopOutcome transcript(QString text) { return {Transcript {std::move(text)}}; }
    static DictationStopOutcome silence() { return {Silence {}}; }
    static DictationStopOutcome noModel() { return {NoModel {}}; }
    static DictationStopOutcome engineFailure() { return {EngineFailure {}}; }
    static DictationStopOutcome modelNotLoaded() { return {EngineFailure {true}}; }

    /// The text of a transcript, else none.
    std::optional<QString> text() const
    {
        if (const auto *t = std::get_if<Transcript>(&value))
            return t->text;
        return std::nullopt;
    }
    bool isTranscript() const { return std::holds_alternative<Transcript>(value); }
    /// An engine failure because the model could not be loaded.
    bool isModelNotLoaded() const
    {
        const auto *failure = std::get_if<EngineFailure>(&value);
        return failure && failure->modelNotLoaded;
    }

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
