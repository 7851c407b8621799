#pragma once

#include "FerrickSTT/DictationSnippet.h"

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

namespace ferrick::stt {

/// The user's snippets in order. add() keeps triggers unique ignoring letter
/// case; a decoded list is taken as stored.
struct DictationSnippets {
    std::vector<DictationSnippet> snippets;

    bool isEmpty() const { return snippets.empty(); }
    std::size_t count() const { return snippets.size(); }

    /// Removes every snippet whose trigger equals the new one ignoring case,
    /// then appends the new one: a repeated trigger replaces and moves to the end.
    void add(DictationSnippet snippet);
    /// Removes every snippet with this id.
    void remove(const QUuid &id);
    void removeAll() { snippets.clear(); }

    /// Every trigger, in list order.
    QStringList triggers() const;

    /// The text with spoken triggers replaced: at each word start the longest
    /// matching trigger gives way to its replacement, inserted exactly as
    /// stored. Punctuation around a trigger stays. Pure.
    QString expand(const QString &text) const;

    /// {"snippets":[…]} as compact JSON.
    QByteArray encode() const;
    /// None when the data is not that shape or any snippet is incomplete.
    static std::optional<DictationSnippets> decode(const QByteArray &data);

    bool operator==(const DictationSnippets &) const = default;
};

} // namespace ferrick::stt
