/*
 * Turns the licence notices and the set of opened names into the text the page shows, without
 * touching a widget. The caller owns the set, changes it through toggle and asks for the rows
 * again.
 */
#include "FerrickSettings/AcknowledgementsPlan.h"

namespace ferrick::settings::AcknowledgementsPlan {

QString intro(const std::vector<design::DSLicenseNotice> &notices)
{
    if (notices.empty())
        return QStringLiteral("The license texts could not be read from this copy of Ondrel.");
    return QStringLiteral("Ondrel sets its text in these %1 typefaces. Each is bundled as published, with its license.")
        .arg(notices.size());
}

std::vector<Row> rows(const std::vector<design::DSLicenseNotice> &notices, const QSet<QString> &opened)
{
    std::vector<Row> result;
    result.reserve(notices.size());
    for (const design::DSLicenseNotice &notice : notices) {
        // The name is the only key, so notices with equal names would open and close together.
        const bool open = opened.contains(notice.name);
        Row row;
        row.id = notice.name;
        row.title = notice.name;
        row.caption = notice.licenseName;
        // A missing text still yields a sentence, so an open row has a body even then, and a
        // closed row has none.
        if (open)
            row.body = notice.text ? *notice.text
                                   : QStringLiteral("The license text of ") + notice.name
                                         + QStringLiteral(" is not in this copy of Ondrel.");
        row.buttonTitle = open ? QStringLiteral("Hide") : QStringLiteral("Show");
        row.buttonLabel = row.buttonTitle + QStringLiteral(" the license of ") + notice.name;
        result.push_back(std::move(row));
    }
    return result;
}

void toggle(QSet<QString> &opened, const QString &name)
{
    // remove returns false when the name was not in the set, which means the licence was closed.
    if (!opened.remove(name))
        opened.insert(name);
}

} // namespace ferrick::settings::AcknowledgementsPlan
