/*
 * Recognises screenshots by file name and builds the list of names to recognise. translated()
 * keeps the English entries first and appends usable translations; isScreenshotName() rules out
 * hidden files and other extensions, then accepts by folder or English prefix, and last by the
 * templates, by way of stem() and follows().
 */
#include "FerrickShelf/ScreenshotNames.h"

#include <QRegularExpression>

namespace ferrick::shelf {

namespace {

const QString timePlaceholder = QStringLiteral("%s");

/// The name without its extension and without a "-N" added for a name already taken.
QString stem(const QString &name)
{
    // "Screenshot from 10-20-30-2.png" becomes "Screenshot from 10-20-30". Without the "-2" the
    // last part of the time goes instead, leaving "10-20", which still fits the template because
    // the time is not parsed.
    static const QRegularExpression ending(QStringLiteral("(-[0-9]+)?\\.[^.]*$"));
    QString base = name;
    base.remove(ending);
    return base;
}

bool follows(const QString &base, const QString &fileTemplate)
{
    const qsizetype at = fileTemplate.indexOf(timePlaceholder);
    if (at < 0)
        return false;
    const QString before = fileTemplate.left(at);
    const QString after = fileTemplate.mid(at + timePlaceholder.size());
    // The strict size test demands at least one character of time and keeps the two ends from
    // overlapping: for "a%sa" the name "a" passes both end tests but fails 1 > 2.
    return base.size() > before.size() + after.size() && base.startsWith(before) && base.endsWith(after);
}

} // namespace

ScreenshotNames ScreenshotNames::translated(const std::function<QString(const QString &english)> &translate)
{
    ScreenshotNames names;
    if (!translate)
        return names;
    for (QStringList *list : {&names.folders, &names.files}) {
        const QString english = list->constFirst();
        const QString own = translate(english);
        // A folder name must stay one name; a template must keep its time.
        const bool usable = list == &names.folders ? !own.contains(QLatin1Char('/')) && own != QStringLiteral("..")
                                                   : own.count(timePlaceholder) == 1;
        if (!own.trimmed().isEmpty() && own != english && usable)
            list->append(own);
    }
    return names;
}

bool ScreenshotNames::isScreenshotName(bool inScreenshotsFolder, const QString &name) const
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    // Only the extension ignores case; the prefix and the templates are compared exactly.
    const QString lower = name.toLower();
    const bool image = lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".jpg"))
                       || lower.endsWith(QLatin1String(".jpeg"));
    if (!image)
        return false;
    if (inScreenshotsFolder || name.startsWith(QLatin1String("Screenshot")))
        return true;
    const QString base = stem(name);
    return std::any_of(files.begin(), files.end(), [&](const QString &t) { return follows(base, t); });
}

} // namespace ferrick::shelf
