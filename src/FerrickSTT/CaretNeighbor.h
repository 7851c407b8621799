#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace ferrick::stt {

/// What lies just before the caret of the field that receives dictated text.
struct CaretNeighbor {
    /// The character (one grapheme) just before the caret.
    struct Character {
        QString character;
        friend bool operator==(const Character &, const Character &) = default;
    };
    /// The caret is at the very beginning of the field.
    struct FieldStart {
        friend bool operator==(const FieldStart &, const FieldStart &) = default;
    };
    /// The field or the caret could not be read.
    struct Unknown {
        friend bool operator==(const Unknown &, const Unknown &) = default;
    };
    std::variant<Character, FieldStart, Unknown> value = Unknown{};

    static CaretNeighbor character(QString c) { return {Character{std::move(c)}}; }
    static CaretNeighbor fieldStart() { return {FieldStart{}}; }
    static CaretNeighbor unknown() { return {Unknown{}}; }

    /// From the field's text and the caret location in UTF-16 code units:
    /// unknown when either is missing, negative or beyond the text, or when
    /// the location splits a surrogate pair; the field start at 0; else the
    /// last character before the location (a cut inside a letter with a
    /// combining mark gives the part before the caret).
    static CaretNeighbor resolve(const std::optional<QString> &value, std::optional<qint64> location);

    friend bool operator==(const CaretNeighbor &, const CaretNeighbor &) = default;
};

} // namespace ferrick::stt
