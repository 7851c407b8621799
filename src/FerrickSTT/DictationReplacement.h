#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace ferrick::stt {

/// One user correction: what the recogniser writes and what the user wants.
struct DictationReplacement {
    QUuid id;
    /// May hold several words separated by spaces.
    QString heard;
    QString written;

    /// The validated pair from user input: both texts trimmed; none when either
    /// is empty or both are equal (case-sensitive: "Teh" → "teh" is accepted).
    static std::optional<DictationReplacement> create(const QString &heard, const QString &written);

    /// {"id", "heard", "written"}; the id as an upper-case UUID string.
    QJsonObject toJson() const;
    /// None unless all three keys hold strings and "id" is a UUID.
    static std::optional<DictationReplacement> fromJson(const QJsonObject &object);

    bool operator==(const DictationReplacement &) const = default;
};

/// The JSON form of a UUID in stored records.
QString uuidString(const QUuid &id);
/// A UUID from its stored form; none for anything that is not one.
std::optional<QUuid> parseUuid(const QString &text);

} // namespace ferrick::stt
