#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class MainQueue;
class Pasteboard;
class SerialQueue;
} // namespace ferrick::platform

namespace ferrick::clipboard {

class DictationCeilingTimer;
class PasteboardAccessProviding;
class PasteboardReadGate;

/// Whether the clipboard still holds exactly a text, asked without blocking
/// the main thread, without reading when reading is not allowed, and within
/// a ceiling. Reads run on the check's own queue under the read gate; the
/// queue is joined by the destructor, and answers reach only a live check.
class PasteboardTextCheck
{
public:
    static constexpr double dictationCeiling = 1.0;

    PasteboardTextCheck(platform::Pasteboard &pasteboard, const PasteboardAccessProviding &access,
                        PasteboardReadGate &gate, DictationCeilingTimer &timer, platform::MainQueue &mainQueue);
    ~PasteboardTextCheck();
    PasteboardTextCheck(const PasteboardTextCheck &) = delete;
    PasteboardTextCheck &operator=(const PasteboardTextCheck &) = delete;

    using Read = std::function<std::optional<QString>()>;
    /// Answers on the main thread: true when the clipboard's plain text equals
    /// `text` (canonically equivalent), false when it was read and differs or
    /// holds none, none when reading is not allowed or did not finish within
    /// `ceiling` seconds. `read` stands in for the clipboard read when given
    /// and returning a string.
    void holds(const QString &text, double ceiling, std::function<void(std::optional<bool>)> answer,
               Read read = {});

private:
    platform::Pasteboard &m_pasteboard;
    const PasteboardAccessProviding &m_access;
    PasteboardReadGate &m_gate;
    DictationCeilingTimer &m_timer;
    platform::MainQueue &m_mainQueue;
    std::shared_ptr<PasteboardTextCheck *> m_self;
    std::unique_ptr<platform::SerialQueue> m_readQueue; // last: joined first
};

} // namespace ferrick::clipboard
