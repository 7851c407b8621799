#pragma once

#include <exception>

namespace ferrick::clipboard {

/// A refusal of the history store that is not a database failure. Carries no
/// message: the panel words the notice.
class ClipboardStoreError : public std::exception
{
public:
    enum class Code {
        /// Pinning one more item would exceed ClipboardHistoryStore::maxPinned.
        PinLimitReached,
    };

    explicit ClipboardStoreError(Code code)
        : m_code(code)
    {
    }
    Code code() const noexcept { return m_code; }
    const char *what() const noexcept override { return "pin limit reached"; }

    friend bool operator==(const ClipboardStoreError &a, const ClipboardStoreError &b) { return a.m_code == b.m_code; }

private:
    Code m_code;
};

} // namespace ferrick::clipboard
