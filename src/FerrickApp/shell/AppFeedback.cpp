/*
 * Gathers the facts for a feedback mail and hands the finished link to the desktop. Bundle values
 * arrive as QVariant and pass through textValue, so an entry of another type counts as missing.
 * baseReport fills in the version, system and launch problem, while permissionFields builds its
 * labelled list separately. send comes last: it turns the report into a mailto: link, passes that
 * to the opener and tells the caller how far it got.
 */
#include "FerrickApp/shell/AppFeedback.h"

#include "FerrickApp/shell/LaunchGuardOutcome.h"

#include "FerrickCore/AppVersionInfo.h"
#include "FerrickCore/FerrickVersion.h"

#include "Platform/ApplicationBundle.h"
#include "Platform/UrlOpener.h"

#include <QFileInfo>
#include <QSysInfo>

#include <cstdio>
#include <sys/utsname.h>

namespace ferrick::app::AppFeedback {

namespace {

std::optional<QString> textValue(const QVariant &value)
{
    // The type must match exactly, since toString would also convert numbers: a build number
    // stored as the integer 42 gives nullopt, not "42".
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

} // namespace

QString displayVersion(const QVariant &bundleShortVersion)
{
    return core::AppVersionInfo::displayVersion(textValue(bundleShortVersion), core::FerrickVersion::marketing);
}

QString machineArchitecture()
{
    struct utsname name {};
    if (::uname(&name) != 0)
        return QStringLiteral("?");
    return QString::fromLocal8Bit(name.machine);
}

QString operatingSystemVersion()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
}

QString permissionLabel(const QString &kindRawValue)
{
    static const QMap<QString, QString> labels{
        {QStringLiteral("accessibility"), QStringLiteral("Accessibility")},
        {QStringLiteral("screenRecording"), QStringLiteral("Screen Recording")},
        {QStringLiteral("inputMonitoring"), QStringLiteral("Input Monitoring")},
        {QStringLiteral("microphone"), QStringLiteral("Microphone")},
        {QStringLiteral("calendar"), QStringLiteral("Calendar")},
        {QStringLiteral("audioCapture"), QStringLiteral("Audio Recording")},
    };
    return labels.value(kindRawValue, kindRawValue);
}

QList<core::FeedbackReport::Field> permissionFields(const QMap<QString, QString> &stateNameByKind)
{
    // QMap iterates in ascending key order: the raw values' text order.
    QList<core::FeedbackReport::Field> fields;
    for (auto it = stateNameByKind.cbegin(); it != stateNameByKind.cend(); ++it)
        fields.append({permissionLabel(it.key()), it.value()});
    return fields;
}

core::FeedbackReport baseReport(const platform::ApplicationBundle &bundle)
{
    core::FeedbackReport report;
    report.appVersion = displayVersion(bundle.infoValue(QStringLiteral("CFBundleShortVersionString")));
    // Only a missing or non-text value becomes "?"; an empty string stays empty here, unlike the
    // identifier below.
    report.buildNumber = textValue(bundle.infoValue(QStringLiteral("CFBundleVersion"))).value_or(QStringLiteral("?"));
    const QString identifier = textValue(bundle.infoValue(QStringLiteral("CFBundleIdentifier"))).value_or(QString());
    // value_or covers only a missing value, so this test also catches an identifier that is
    // present but empty.
    report.bundleID = identifier.isEmpty() ? QStringLiteral("?") : identifier;
    report.macOS = operatingSystemVersion();
    report.architecture = machineArchitecture();
    // canonicalFilePath returns an empty string for a path that does not exist, so a bundle whose
    // folder is gone also ends up as "unknown".
    const QString resolved = bundle.bundlePath().isEmpty() ? QString() : QFileInfo(bundle.bundlePath()).canonicalFilePath();
    report.channel = resolved.isEmpty() ? QStringLiteral("unknown") : QStringLiteral("direct");
    if (LaunchGuardState::problem)
        report.problems.append(*LaunchGuardState::problem);
    return report;
}

QString subject(const QString &displayVersion)
{
    return QStringLiteral("Ondrel ") + displayVersion + QStringLiteral(" \u2014 feedback");
}

std::optional<QString> feedbackAddress(const QVariant &infoValue)
{
    // Trimming comes before the check, so the text that is checked is exactly the text returned.
    const QString address = textValue(infoValue).value_or(QString()).trimmed();
    if (!core::FeedbackReport::isUsableAddress(address))
        return std::nullopt;
    return address;
}

SendResult send(const core::FeedbackReport &report, const QString &address, const QString &subject,
                platform::UrlOpener &urlOpener)
{
    // Trimmed again because the address need not have come through feedbackAddress. Without a link
    // the opener is never called.
    const std::optional<QUrl> link = report.mailtoURL(address.trimmed(), subject);
    if (!link)
        return SendResult::NoLink;
    if (!urlOpener.open(*link)) {
        std::fputs("Ondrel: no mail client handled the feedback mailto: URL.\n", stderr);
        return SendResult::NoMailClient;
    }
    return SendResult::Opened;
}

} // namespace ferrick::app::AppFeedback
