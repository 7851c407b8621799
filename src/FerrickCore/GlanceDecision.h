#pragma once

#include <QString>

#include <optional>

namespace ferrick::core {

/// What the compact surface shows: one line of text, or nothing.
struct GlanceDecision {
    /// The text to show; absent means clear. An empty text is still shown.
    std::optional<QString> text;

    static GlanceDecision show(const QString &text) { return {text}; }
    static GlanceDecision clear() { return {}; }
    bool isClear() const { return !text.has_value(); }

    friend bool operator==(const GlanceDecision &, const GlanceDecision &) = default;
};

} // namespace ferrick::core
