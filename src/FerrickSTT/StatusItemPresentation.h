#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace ferrick::stt {

/// How the status item looks: its glyph, the red tint while a dictation
/// records, the text read out for it, and the optional usage-limit and
/// meeting texts behind the short title. Pure value; main thread or not.
struct StatusItemPresentation {
    /// A named system symbol (mapped to an icon by the design catalogue).
    struct SystemSymbol {
        QString symbolName;
        friend bool operator==(const SystemSymbol &, const SystemSymbol &) = default;
    };
    /// The application's own seal, "◈" in a rounded square.
    struct ProductSeal {
        friend bool operator==(const ProductSeal &, const ProductSeal &) = default;
    };
    using Glyph = std::variant<SystemSymbol, ProductSeal>;

    Glyph glyph = ProductSeal{};
    QString accessibilityDescription;
    bool isTinted = false;
    std::optional<QString> limitsText;
    std::optional<QString> meetingDescription;

    /// While recording: the red "record.circle.fill" symbol, "Ondrel — recording",
    /// and neither limits nor meeting text. Otherwise the untinted seal with the
    /// given texts, described as "Ondrel", or "Ondrel — <meeting>" with a meeting.
    static StatusItemPresentation make(bool isRecording, std::optional<QString> limitsText,
                                       std::optional<QString> meetingDescription);

    /// The short text beside the glyph: "●" for a meeting, "● <limits>" for a
    /// meeting with a limits text, the limits text alone without a meeting, and
    /// none when neither is there. The meeting's own text never shows here.
    std::optional<QString> titleText() const;

    friend bool operator==(const StatusItemPresentation &, const StatusItemPresentation &) = default;
};

} // namespace ferrick::stt
