#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace ferrick::stt {

/// One spoken shortcut: saying `trigger` puts `replacement` into the text.
struct DictationSnippet {
    QUuid id;
    /// The spoken phrase; may hold several words.
    QString trigger;
    /// Inserted exactly as stored; may hold line breaks.
    QString replacement;

    /// The validated snippet from user input: both texts trimmed; none when
    /// either is empty. Equal trigger and replacement are accepted.
    static std::optional<DictationSnippet> create(const QString &trigger, const QString &replacement);

    /// {"id", "trigger", "replacement"}.
    QJsonObject toJson() const;
    /// None unless all three keys hold strings and "id" is a UUID.
    static std::optional<DictationSnippet> fromJson(const QJsonObject &object);

    bool operator==(const DictationSnippet &) const = default;
};

} // namespace ferrick::stt
