#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::clipboard {

/// Several representations of one copy (RTF, HTML and plain text), kept together
/// so that pasting it back restores every form.
class MultiRepresentationPayload
{
public:
    MultiRepresentationPayload() = default;
    explicit MultiRepresentationPayload(QMap<QString, QByteArray> reps);

    const QMap<QString, QByteArray> &reps() const { return m_reps; }

    /// A hash of the keys and bytes in ascending key order, independent of how
    /// the map was filled. Used only to recognise an echo; never stored.
    quint64 canonicalHash() const;
    /// Total length of the representations (keys not counted).
    qint64 byteSize() const;
    /// Every type but the plain text in ascending order, then the plain text when present.
    QStringList writeBackOrder() const;

    /// The stored form: a binary property list (bplist00) whose root dictionary
    /// maps each type name to its bytes. Empty bytes when it cannot be written.
    QByteArray serialized() const;
    /// Reads a binary or XML property list whose root is a non-empty dictionary
    /// of strings to data; none otherwise (one value of another kind rejects it).
    static std::optional<MultiRepresentationPayload> fromSerialized(const QByteArray &bytes);

    friend bool operator==(const MultiRepresentationPayload &, const MultiRepresentationPayload &) = default;

private:
    QMap<QString, QByteArray> m_reps;
};

} // namespace ferrick::clipboard
