#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace ferrick::stt {

/// One dictation of the history.
struct DictationEntry {
    QUuid id;
    /// The delivered text.
    QString text;
    /// Seconds since 1970.
    double createdAt = 0;

    /// The first line of `text` that is not empty, or the whole text when there
    /// is none. Lines end at U+000A…U+000D, U+0085, U+2028 or U+2029 (CR LF once).
    QString displayLine() const;

    /// {"id", "text", "createdAt"}.
    QJsonObject toJson() const;

    bool operator==(const DictationEntry &) const = default;
};

} // namespace ferrick::stt
