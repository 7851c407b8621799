#pragma once

#include "FerrickCore/FeedbackReport.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace ferrick::platform {
class ApplicationBundle;
class UrlOpener;
} // namespace ferrick::platform

namespace ferrick::app {

/// The feedback mail: the shared parts of the report, its subject and sending
/// it to the desktop's mail program. Nothing is sent by Ondrel itself.
namespace AppFeedback {

/// The bundle's short version, or the compiled-in marketing version when it is
/// missing, not text, blank or "0.0.0".
QString displayVersion(const QVariant &bundleShortVersion);
/// The kernel's machine name (uname), e.g. "x86_64".
QString machineArchitecture();
/// The operating system as people name it, e.g. "Debian GNU/Linux 12 (bookworm)",
/// followed by the kernel release.
QString operatingSystemVersion();

/// "Accessibility", "Screen Recording", … for a permission kind's raw value;
/// the raw value itself for an unknown kind.
QString permissionLabel(const QString &kindRawValue);
/// One field per kind, ordered by the kind's raw value (ascending), labelled
/// as above, valued with the state's case name.
QList<core::FeedbackReport::Field> permissionFields(const QMap<QString, QString> &stateNameByKind);

/// The report without permissions and features: display version, build ("?"
/// when not text), bundle identifier ("?" when missing), system, architecture
/// and distribution channel ("direct" for a bundle with a path, else "unknown"),
/// plus the launch guard's problem when crash protection is off this run.
core::FeedbackReport baseReport(const platform::ApplicationBundle &bundle);

/// "Ondrel <version> — feedback".
QString subject(const QString &displayVersion);

/// The Info.plist value FKFeedbackEmail trimmed, when it is text and a usable address.
std::optional<QString> feedbackAddress(const QVariant &infoValue);

enum class SendResult {
    NoLink,       ///< no usable address, or the link could not be built: nothing happened
    NoMailClient, ///< nothing accepted the link (one console line)
    Opened,
};
/// Opens the mail link for `report` to `address` with `subject`.
SendResult send(const core::FeedbackReport &report, const QString &address, const QString &subject,
                platform::UrlOpener &urlOpener);

} // namespace AppFeedback

} // namespace ferrick::app
