/*
 * Streams the feed's XML into release items and picks the one to offer. The parse function walks
 * the document, hands each item inside a channel to readItem, and keeps those that pass
 * isComplete. Any XML error empties the list, so a truncated feed offers nothing, even if its
 * first items were intact. The surviving list is what bestUpdate expects, since it compares
 * versions without checking the other fields.
 */
#include "FerrickUpdate/engine/Appcast.h"

#include "FerrickUpdate/engine/UpdateVersion.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace ferrick::update::Appcast {

namespace {

QString plainText(QString notes)
{
    // Notes are often simple HTML; people read them as text in our window.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Line-ending tags become newlines before the general removal below, which would otherwise run
    // the lines together.
    notes.replace(QRegularExpression(QStringLiteral("<(br|/p|/li)\\s*/?>"), QRegularExpression::CaseInsensitiveOption),
                  QStringLiteral("\n"));
    notes.remove(tags);
    notes.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    notes.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // Ampersands are decoded last, so "&amp;lt;" ends as the text "&lt;" and is not decoded twice.
    // All entities wait until the tags are gone, so an escaped "&lt;b&gt;" stays visible as "<b>".
    notes.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return notes.trimmed();
}

AppcastItem readItem(QXmlStreamReader &reader)
{
    AppcastItem item;
    // Expects the reader on the item's start tag. Each branch must consume its child up to the end
    // tag, or the loop would lose its place among the siblings.
    while (reader.readNextStartElement()) {
        const auto name = reader.name();
        const bool ours = reader.namespaceUri() == updateNamespace;
        if (!ours && name == QLatin1String("title")) {
            item.title = reader.readElementText().trimmed();
        } else if (!ours && name == QLatin1String("description")) {
            // Child elements are included because readElementText by default raises an error on
            // them, and that would reject the whole feed.
            item.releaseNotes = plainText(reader.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (ours && name == QLatin1String("version")) {
            item.version = reader.readElementText().trimmed();
        } else if (ours && name == QLatin1String("shortVersionString")) {
            item.displayVersion = reader.readElementText().trimmed();
        } else if (!ours && name == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            item.url = QUrl(attributes.value(QLatin1String("url")).toString().trimmed(), QUrl::StrictMode);
            bool ok = false;
            const qint64 length = attributes.value(QLatin1String("length")).toString().trimmed().toLongLong(&ok);
            // A length that is not a plain number, such as "12 MB", becomes 0, and isComplete then
            // drops the item.
            item.length = ok ? length : 0;
            const QString version = attributes.value(updateNamespace, QLatin1String("version")).toString().trimmed();
            // An absent attribute must not erase a version already read from an element. When both
            // are given, the later one in the document wins.
            if (!version.isEmpty())
                item.version = version;
            const QString shortVersion =
                attributes.value(updateNamespace, QLatin1String("shortVersionString")).toString().trimmed();
            if (!shortVersion.isEmpty())
                item.displayVersion = shortVersion;
            item.edSignature = attributes.value(updateNamespace, QLatin1String("edSignature")).toString().trimmed();
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    if (item.displayVersion.isEmpty())
        item.displayVersion = item.version;
    return item;
}

bool isComplete(const AppcastItem &item)
{
    return item.url.isValid() && !item.url.isRelative() && item.length > 0 && !item.version.isEmpty()
        && !item.edSignature.isEmpty();
}

} // namespace

ParseResult parse(const QByteArray &xml)
{
    ParseResult result;
    QXmlStreamReader reader(xml);
    bool sawChannel = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // Checked as soon as the declaration is met, which in XML is before the root element and
        // so before any entity could be used.
        if (reader.isDTD()) {
            result.items.clear();
            result.error = QStringLiteral("The update feed contains a document type declaration.");
            return result;
        }
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("channel"))
            sawChannel = true;
        else if (reader.name() == QLatin1String("item") && sawChannel) {
            AppcastItem item = readItem(reader);
            // An incomplete item is left out without an error, so one bad entry does not hide the
            // other releases.
            if (isComplete(item))
                result.items.append(std::move(item));
        }
    }
    // This also catches errors raised inside readItem, since they end the loop. A channel without
    // items is not an error.
    if (reader.hasError() || !sawChannel) {
        result.items.clear();
        result.error = QStringLiteral("The update feed could not be read.");
    }
    return result;
}

std::optional<AppcastItem> bestUpdate(const QList<AppcastItem> &items, const QString &currentBuild)
{
    std::optional<AppcastItem> best;
    for (const AppcastItem &item : items) {
        if (UpdateVersion::compare(item.version, currentBuild) <= 0)
            continue;
        // Strictly greater, so the first of equal versions stays. With build 42 installed and
        // items 41, 43 and 43, the first 43 is returned.
        if (!best || UpdateVersion::compare(item.version, best->version) > 0)
            best = item;
    }
    return best;
}

} // namespace ferrick::update::Appcast
