#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace ferrick::core {

/// The facts a feedback mail carries below the line the user writes above.
struct FeedbackReport {
    struct Field {
        QString label;
        QString value;
        friend bool operator==(const Field &, const Field &) = default;
    };

    QString appVersion;
    QString buildNumber;
    QString bundleID;
    QString macOS; ///< the operating-system version
    QString architecture;
    QString channel;
    QList<Field> permissions;
    QStringList features;
    /// Faults found on this computer that the sender may not know of (crash
    /// protection switched off by a broken file, …), one sentence each.
    QStringList problems;

    /// The message body: two empty lines for the user, a rule of 14 em dashes,
    /// the version, bundle and system lines, the permissions ("  none granted"
    /// when empty) and the enabled features ("  none" when empty); ends with a
    /// line feed. Problems, when there are any, follow under "Problems:".
    QString body() const;

    /// A mailto URL to `address` (trimmed) with the subject and the body
    /// percent-encoded in its query, or nothing when the address is not usable.
    std::optional<QUrl> mailtoURL(const QString &address, const QString &subject) const;

    /// Not empty, not the placeholder "REPLACE_WITH_FEEDBACK_EMAIL", with a
    /// non-empty part before the first "@" and a "." after it. No trimming.
    static bool isUsableAddress(const QString &address);

    friend bool operator==(const FeedbackReport &, const FeedbackReport &) = default;
};

} // namespace ferrick::core
