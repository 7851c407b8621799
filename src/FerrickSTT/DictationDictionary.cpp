/*
 * Replaces misheard words in a transcript and stores the list of replacements as JSON.
 * DictationWordScan finds the matches and calls back with the index of the pair and the source
 * text it covers, and the capital of the written form is then fitted to that source.
 */
#include "FerrickSTT/DictationDictionary.h"

#include "FerrickSTT/DictationWordScan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace ferrick::stt {

namespace {

// Length in UTF-16 units, so that a letter and its combining mark stay together; an empty text
// gives 0.
qsizetype firstGraphemeLength(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    const qsizetype end = finder.toNextBoundary();
    return end < 0 ? text.size() : end;
}

// With the source "Helo" and the written form "hello" the result is "Hello"; a written form such
// as "iOS" is returned as stored.
QString correctedText(QStringView source, const QString &written)
{
    if (source.isEmpty() || written != written.toLower())
        return written;
    const qsizetype sourceFirst = firstGraphemeLength(source);
    const QString first = source.left(sourceFirst).toString();
    // Letters without case equal both their upper and lower forms, so the last test keeps them
    // from counting as capitals.
    if (!first.at(0).isLetter() || first != first.toUpper() || first == first.toLower())
        return written;
    if (written.isEmpty())
        return written;
    const qsizetype writtenFirst = firstGraphemeLength(written);
    return written.left(writtenFirst).toUpper() + written.mid(writtenFirst);
}

} // namespace

void DictationDictionary::add(DictationReplacement replacement)
{
    replacements.push_back(std::move(replacement));
}

void DictationDictionary::remove(const QUuid &id)
{
    std::erase_if(replacements, [&](const DictationReplacement &r) { return r.id == id; });
}

QString DictationDictionary::apply(const QString &text) const
{
    // Keeps the order and length of replacements, because the index passed back picks the pair
    // there.
    std::vector<QString> heard;
    heard.reserve(replacements.size());
    for (const auto &r : replacements)
        heard.push_back(r.heard);
    return DictationWordScan::rewrite(text, heard, [&](std::size_t index, QStringView source) {
        return correctedText(source, replacements[index].written);
    });
}

QByteArray DictationDictionary::encode() const
{
    QJsonArray list;
    for (const auto &r : replacements)
        list.append(r.toJson());
    return QJsonDocument(QJsonObject{{QStringLiteral("replacements"), list}}).toJson(QJsonDocument::Compact);
}

std::optional<DictationDictionary> DictationDictionary::decode(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QStringLiteral("replacements"));
    if (!list.isArray())
        return std::nullopt;
    DictationDictionary dictionary;
    for (const QJsonValue &item : list.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        auto replacement = DictationReplacement::fromJson(item.toObject());
        // One bad item rejects the whole list, so a partly read dictionary is not returned.
        if (!replacement)
            return std::nullopt;
        dictionary.replacements.push_back(std::move(*replacement));
    }
    return dictionary;
}

} // namespace ferrick::stt
