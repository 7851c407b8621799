/*
 * Gives the text check tests a compact way to build findings, to compare them as strings and to
 * feed them to a checker through a stub source. Tests compare the strings from describe() rather
 * than whole findings, so a failure shows the difference in one line, and the printers at the end
 * make those strings readable in gtest output.
 */
#pragma once

#include "FerrickTextCheck/TextChecker.h"
#include "FerrickTextCheck/TextFinding.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

namespace ferrick::textcheck {

/// "class@location+length→replacement|matched" (no arrow without a replacement), for comparisons.
inline QString describe(const TextFinding &finding)
{
    // A spelling finding at 8+7 that turns "speling" into "spelling" reads
    // "spelling@8+7→spelling|speling". The arrow depends on the optional being set, so an empty
    // replacement, which is a deletion, still prints it.
    QString text = rawValue(finding.klass) + QStringLiteral("@%1+%2").arg(finding.span.location).arg(finding.span.length);
    if (finding.replacement)
        text += QStringLiteral("→") + *finding.replacement;
    return text + u'|' + finding.matchedText;
}

inline QStringList describe(const std::vector<TextFinding> &findings)
{
    QStringList list;
    for (const TextFinding &finding : findings)
        list.append(describe(finding));
    return list;
}

inline TextFinding finding(std::int64_t location, std::int64_t length, FindingClass klass = FindingClass::spelling,
                           std::optional<QString> replacement = std::nullopt, QString source = QStringLiteral("test"),
                           QString matched = {}, QString message = QStringLiteral("m"))
{
    // The order here is that of the struct's fields, with the message third, although the message
    // is the last parameter.
    return {{location, length}, klass, std::move(message), std::move(replacement), std::move(source), std::move(matched)};
}

/// A source that answers fixed findings for one language and records its calls.
class FixedSource final : public TextCheckSource
{
public:
    FixedSource(QString name, std::vector<TextFinding> findings)
        : m_name(std::move(name))
        , m_findings(std::move(findings))
    {
    }
    QString name() const override { return m_name; }
    std::vector<TextFinding> findings(const QString &text, TextCheckLanguage language) const override
    {
        // The language is recorded but not compared, so a call in another language gets the same
        // findings.
        calls.push_back({text, language});
        return m_findings;
    }
    mutable std::vector<std::pair<QString, TextCheckLanguage>> calls;

private:
    QString m_name;
    std::vector<TextFinding> m_findings;
};

} // namespace ferrick::textcheck

// The printers must sit in the namespace of QString for argument-dependent lookup to find them,
// and these macros open it when Qt is built inside a namespace of its own.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE
