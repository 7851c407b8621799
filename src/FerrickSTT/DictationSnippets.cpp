/*
 * Manages an ordered list of snippets, applies it to text and converts it to and from JSON. The
 * order matters to expand, which finds a replacement by its trigger's position.
 */
#include "FerrickSTT/DictationSnippets.h"

#include "FerrickSTT/DictationWordScan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ferrick::stt {

// A new snippet replaces those whose trigger differs at most in case: adding "Sig" removes "sig",
// and the new one goes to the end. The removal must come first, as it reads the trigger that the
// move then takes away.
void DictationSnippets::add(DictationSnippet snippet)
{
    std::erase_if(snippets, [&](const DictationSnippet &s) {
        return QString::compare(s.trigger, snippet.trigger, Qt::CaseInsensitive) == 0;
    });
    snippets.push_back(std::move(snippet));
}

void DictationSnippets::remove(const QUuid &id)
{
    std::erase_if(snippets, [&](const DictationSnippet &s) { return s.id == id; });
}

QStringList DictationSnippets::triggers() const
{
    QStringList result;
    result.reserve(qsizetype(snippets.size()));
    for (const auto &s : snippets)
        result.append(s.trigger);
    return result;
}

// The trigger list must match snippets in order and length, because the index handed to the
// callback is used directly on snippets.
QString DictationSnippets::expand(const QString &text) const
{
    std::vector<QString> triggerList;
    triggerList.reserve(snippets.size());
    for (const auto &s : snippets)
        triggerList.push_back(s.trigger);
    return DictationWordScan::rewrite(text, triggerList,
                                      [&](std::size_t index, QStringView) { return snippets[index].replacement; });
}

QByteArray DictationSnippets::encode() const
{
    QJsonArray list;
    for (const auto &s : snippets)
        list.append(s.toJson());
    return QJsonDocument(QJsonObject{{QStringLiteral("snippets"), list}}).toJson(QJsonDocument::Compact);
}

// All or nothing: one malformed entry rejects the whole list, whereas an empty array gives a valid
// empty one.
std::optional<DictationSnippets> DictationSnippets::decode(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QStringLiteral("snippets"));
    if (!list.isArray())
        return std::nullopt;
    DictationSnippets result;
    for (const QJsonValue &item : list.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        auto snippet = DictationSnippet::fromJson(item.toObject());
        if (!snippet)
            return std::nullopt;
        result.snippets.push_back(std::move(*snippet));
    }
    return result;
}

} // namespace ferrick::stt
