#pragma once

#include <QString>

#include <variant>

namespace ferrick::core {

/// Why a recorded chord cannot be used.
struct HotkeyRejection {
    /// The desktop itself uses the chord; `use` names what for.
    struct ReservedBySystem {
        QString use;
        friend bool operator==(const ReservedBySystem &, const ReservedBySystem &) = default;
    };
    /// Another of our own shortcuts already has it.
    struct UsedByOurOwn {
        QString shortcut;
        friend bool operator==(const UsedByOurOwn &, const UsedByOurOwn &) = default;
    };
    /// The key has no entry in the key-name table; `key` as stored (upper-cased).
    struct KeyNotSupported {
        QString key;
        friend bool operator==(const KeyNotSupported &, const KeyNotSupported &) = default;
    };
    /// None of Command, Option and Control is held.
    struct NeedsModifier {
        friend bool operator==(const NeedsModifier &, const NeedsModifier &) = default;
    };
    /// Another program on the desktop already holds the chord (X11 refuses our grab).
    struct TakenByAnotherProgram {
        friend bool operator==(const TakenByAnotherProgram &, const TakenByAnotherProgram &) = default;
    };

    std::variant<ReservedBySystem, UsedByOurOwn, KeyNotSupported, NeedsModifier, TakenByAnotherProgram> reason;

    static HotkeyRejection reservedBySystem(const QString &use) { return {ReservedBySystem{use}}; }
    static HotkeyRejection usedByOurOwn(const QString &shortcut) { return {UsedByOurOwn{shortcut}}; }
    static HotkeyRejection keyNotSupported(const QString &key) { return {KeyNotSupported{key}}; }
    static HotkeyRejection needsModifier() { return {NeedsModifier{}}; }
    static HotkeyRejection takenByAnotherProgram() { return {TakenByAnotherProgram{}}; }

    /// The one sentence shown and spoken for the rejection.
    QString spokenReason() const;

    friend bool operator==(const HotkeyRejection &, const HotkeyRejection &) = default;
};

} // namespace ferrick::core
