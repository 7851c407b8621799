#pragma once

#include "FerrickDesign/StyleTokens.h"

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::design {

/// One shipped typeface and its licence, for the acknowledgements page.
struct DSLicenseNotice {
    DSFontFamily family = DSFontFamily::Archivo;
    QString name;        ///< display name; also the notice's identity
    QString licenseName; ///< e.g. "SIL Open Font License 1.1"
    std::optional<QString> text;
    const QString &id() const { return name; }
    bool operator==(const DSLicenseNotice &) const = default;
};

namespace DSAcknowledgements {

/// One notice per shipped family, sorted by name; a missing or unreadable
/// licence file gives "License file not found" and no text.
std::vector<DSLicenseNotice> fontNotices(const std::optional<QString> &directory);
/// "SIL Open Font License <v>" or "Apache License <v>" when the text names
/// one directly followed by its version; else "License text".
QString licenseName(const QString &text);

} // namespace DSAcknowledgements
} // namespace ferrick::design
