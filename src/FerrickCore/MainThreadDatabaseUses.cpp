/*
 * Turns a main-thread database use into one line of JSON and back, and into a sentence for people.
 * firstWords and databaseName shorten a statement and a path to what a record holds. Records
 * written by line are read by all, which splits the contents, hands each piece to parse and drops
 * repeats. Kinds travel as the words of kindName, which kindNamed searches, so both directions
 * share one spelling. Nothing is kept between calls.
 */
#include "FerrickCore/MainThreadDatabaseUses.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ferrick::core::MainThreadDatabaseUses {

namespace {

QString quoted(const QString &cls, const QString &name)
{
    if (name.isEmpty())
        return cls;
    return QStringLiteral("%1 \"%2\"").arg(cls, name);
}

/// `sql` with its comments ("-- …" to the line's end, "/* … */") as blanks;
/// quoted text is kept as it is.
QString withoutComments(const QString &sql)
{
    QString text;
    text.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            text += c;
            // A doubled quote inside quoted text closes it and opens it again at the next
            // character, so 'it''s -- x' stays quoted to its end and its dashes are kept.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            text += c;
        } else if (c == u'-' && i + 1 < sql.size() && sql.at(i + 1) == u'-') {
            // Stops on the line feed, which the loop's own step then passes; the one blank added
            // stands for both, so the words on either side stay apart.
            while (i < sql.size() && sql.at(i) != u'\n')
                ++i;
            text += u' ';
        } else if (c == u'/' && i + 1 < sql.size() && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
            text += u' ';
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Open:
        return QStringLiteral("open");
    case Kind::Statement:
        return QStringLiteral("statement");
    case Kind::Close:
        return QStringLiteral("close");
    }
    return {};
}

std::optional<Kind> kindNamed(const QString &name)
{
    for (const Kind kind : {Kind::Open, Kind::Statement, Kind::Close})
        if (kindName(kind) == name)
            return kind;
    return std::nullopt;
}

QString firstWords(const QString &sql)
{
    // Comments go first, while line feeds still show where a "--" comment ends; simplified would
    // turn them into blanks. "SELECT id, text -- x", a line feed and "FROM notes WHERE id = 1"
    // give "SELECT id, text FROM notes WHERE".
    const QStringList words = withoutComments(sql).simplified().split(u' ', Qt::SkipEmptyParts);
    return words.mid(0, statementWords).join(u' ');
}

QString databaseName(const QString &path)
{
    return path.isEmpty() ? QStringLiteral(":memory:") : QFileInfo(path).fileName();
}

QByteArray line(const Use &use)
{
    const QJsonObject object{
        {QStringLiteral("pid"), use.pid},
        {QStringLiteral("kind"), kindName(use.kind)},
        {QStringLiteral("database"), use.database},
        {QStringLiteral("statement"), use.statement},
        {QStringLiteral("event"), use.delivery.event},
        {QStringLiteral("receiver"), use.delivery.receiver},
        {QStringLiteral("name"), use.delivery.name},
        {QStringLiteral("parent"), use.delivery.parent},
        {QStringLiteral("parentName"), use.delivery.parentName},
        {QStringLiteral("depth"), use.delivery.depth},
        {QStringLiteral("frames"), QJsonArray::fromStringList(use.frames)},
    };
    // JSON escapes a line feed inside a string, so the one added here is the record's only one and
    // all can split on it.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Use> parse(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<Kind> kind = kindNamed(object.value(QStringLiteral("kind")).toString());
    // Kind and database must be there; other fields that are absent read as 0 or empty.
    if (!kind || !object.value(QStringLiteral("database")).isString())
        return std::nullopt;
    Use use;
    use.pid = object.value(QStringLiteral("pid")).toInteger();
    use.kind = *kind;
    use.database = object.value(QStringLiteral("database")).toString();
    use.statement = object.value(QStringLiteral("statement")).toString();
    use.delivery.event = object.value(QStringLiteral("event")).toString();
    use.delivery.receiver = object.value(QStringLiteral("receiver")).toString();
    use.delivery.name = object.value(QStringLiteral("name")).toString();
    use.delivery.parent = object.value(QStringLiteral("parent")).toString();
    use.delivery.parentName = object.value(QStringLiteral("parentName")).toString();
    use.delivery.depth = object.value(QStringLiteral("depth")).toInt();
    for (const QJsonValue &frame : object.value(QStringLiteral("frames")).toArray())
        use.frames.append(frame.toString());
    return use;
}

QList<Use> all(const QByteArray &contents)
{
    QList<Use> uses;
    for (const QByteArray &text : contents.split('\n')) {
        const std::optional<Use> record = parse(text);
        if (!record)
            continue;
        // Compares field by field instead of with ==, which would also compare frames: the same
        // use reached from two call sites is listed once, with the frames of the first.
        const bool known = std::any_of(uses.begin(), uses.end(), [&](const Use &use) {
            return use.pid == record->pid && use.kind == record->kind && use.database == record->database
                && use.statement == record->statement && use.delivery == record->delivery;
        });
        if (!known)
            uses.append(*record);
    }
    return uses;
}

QString describe(const Use &use)
{
    QString text = use.database + QStringLiteral(": ");
    switch (use.kind) {
    case Kind::Open:
        text += QStringLiteral("opened");
        break;
    case Kind::Close:
        text += QStringLiteral("closed");
        break;
    case Kind::Statement:
        text += use.statement.isEmpty() ? QStringLiteral("waited on its queue") : use.statement + QStringLiteral(" …");
        break;
    }
    const MainThreadStalls::Delivery &d = use.delivery;
    if (d.event.isEmpty()) {
        text += QStringLiteral(" outside any event delivery");
    } else {
        text += QStringLiteral(" delivering %1 to %2").arg(d.event, quoted(d.receiver, d.name));
        if (!d.parent.isEmpty())
            text += QStringLiteral(" (child of %1)").arg(quoted(d.parent, d.parentName));
    }
    return text;
}

} // namespace ferrick::core::MainThreadDatabaseUses
