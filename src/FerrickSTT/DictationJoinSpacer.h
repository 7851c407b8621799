#pragma once

#include "FerrickSTT/CaretNeighbor.h"
#include "FerrickSTT/DictationDeliveryOutcome.h"
#include "FerrickSTT/DictationInsertion.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ferrick::stt {

/// Puts one space in front of a dictation that continues the previous one in
/// the same application within three minutes, unless the text or the
/// character before the caret says the two pieces join without one. Main
/// thread; not persisted.
class DictationJoinSpacer
{
public:
    /// Seconds during which the last insertion is remembered.
    static constexpr double window = 180;
    /// Characters after which no space is put: - ‐ ‑ / \ @ #.
    static const QStringList &joiningEnds();

    using CaretProvider = std::function<CaretNeighbor()>;
    using Delivering = std::function<DictationDeliveryOutcome(const QString &)>;

    /// "" or " ". `caret` is asked at most once, and only when the text and the
    /// memory allow a space at all.
    static QString prefix(const QString &text, const std::optional<DictationInsertion> &after, double now,
                          const std::optional<QString> &app, const CaretProvider &caret);

    /// Delivers the text through `using`, with the prefix when pasting at the
    /// caret; remembers a paste at the caret (its last character, or "\n"
    /// when Return follows) and forgets on any other outcome or pasting off.
    /// An empty delivered text leaves the memory alone.
    DictationDeliveryOutcome deliver(const QString &text, double now, const std::optional<QString> &app,
                                     bool pastesAtCursor, bool returnFollows, const CaretProvider &caret,
                                     const Delivering &using_);

    /// The next dictation gets no joining space from memory.
    void forgetLine() { m_lastInsertion.reset(); }

    const std::optional<DictationInsertion> &lastInsertion() const { return m_lastInsertion; }

private:
    std::optional<DictationInsertion> m_lastInsertion;
};

} // namespace ferrick::stt
