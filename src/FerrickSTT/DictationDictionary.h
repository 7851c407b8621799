#pragma once

#include "FerrickSTT/DictationReplacement.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace ferrick::stt {

/// The ordered list of corrections. List order breaks ties between pairs that
/// match the same span equally long; duplicates are allowed.
struct DictationDictionary {
    std::vector<DictationReplacement> replacements;

    bool isEmpty() const { return replacements.empty(); }
    std::size_t count() const { return replacements.size(); }

    /// Appends the pair, unconditionally.
    void add(DictationReplacement replacement);
    /// Removes every pair with this id, keeping the order of the rest.
    void remove(const QUuid &id);
    void removeAll() { replacements.clear(); }

    /// The text with the corrections applied: at each word start the longest
    /// matching `heard` is replaced by its `written`. A `written` without
    /// capitals follows a capital at the start of the matched text; one that
    /// carries capitals is used as stored. Pure.
    QString apply(const QString &text) const;

    /// {"replacements":[…]} as compact JSON.
    QByteArray encode() const;
    /// None when the data is not that shape or any pair is incomplete.
    static std::optional<DictationDictionary> decode(const QByteArray &data);

    bool operator==(const DictationDictionary &) const = default;
};

} // namespace ferrick::stt
