#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ferrick::platform {

/// The focused element of the front application as the accessibility layer
/// describes it, in the vocabulary dictation's classifier uses: a role such
/// as "AXTextField" or "AXButton" (a toolkit role that maps to none keeps its
/// own name), whether its value can be set, and its attribute names
/// ("AXSelectedTextRange" … for an element that exposes its text).
struct FocusedElementFacts {
    QString role;
    bool valueIsSettable = false;
    QStringList attributes;
    friend bool operator==(const FocusedElementFacts &, const FocusedElementFacts &) = default;
};

/// One look at the focused element.
struct FocusedTextReading {
    /// None: no focused element is known, or it could not be read in time.
    std::optional<FocusedElementFacts> element;
    /// The element's text; none when it exposes none or could not be read.
    std::optional<QString> value;
    /// The caret in UTF-16 code units of `value`; none when unknown.
    std::optional<qint64> caretUtf16;
    friend bool operator==(const FocusedTextReading &, const FocusedTextReading &) = default;
};

/// Reads the focused text element of the front application without blocking
/// the main thread: every answer arrives later on the main thread, exactly
/// once, and within the given time (an empty reading or none when the time
/// ran out). While a paste is under way the main thread keeps serving the
/// clipboard to the application pasting, so nothing here may wait on it.
class FocusedTextAccessibility
{
public:
    virtual ~FocusedTextAccessibility() = default;
    FocusedTextAccessibility(const FocusedTextAccessibility &) = delete;
    FocusedTextAccessibility &operator=(const FocusedTextAccessibility &) = delete;

    /// Starts following the focus (answers before that are empty).
    virtual void start() = 0;
    /// The focused element, its text and caret.
    virtual void readFocused(double timeoutSeconds, std::function<void(FocusedTextReading)> done) = 0;
    /// The focused element's text only; none when unreadable.
    virtual void readValue(double timeoutSeconds, std::function<void(std::optional<QString>)> done) = 0;
    /// Whether the element that has the focus is a password field, from what
    /// is known now (never waits); false when unknown.
    virtual bool isPasswordFieldFocused() const { return false; }

protected:
    FocusedTextAccessibility() = default;
};

} // namespace ferrick::platform
