#pragma once

#include "FerrickDesign/DSAcknowledgements.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace ferrick::settings {

/// What the typeface acknowledgements show for a list of licence notices and
/// the set of typefaces whose licence is open. Pure.
namespace AcknowledgementsPlan {

struct Row {
    QString id;                  ///< the typeface name
    QString title;               ///< the typeface name
    QString caption;             ///< the licence's name
    std::optional<QString> body; ///< the licence text while open
    QString buttonTitle;         ///< "Hide" while open, "Show" while closed
    QString buttonLabel;         ///< spoken: the title, " the license of ", the name
    bool operator==(const Row &) const = default;
};

/// The "Typefaces" row's caption: how many typefaces, or that none could be read.
QString intro(const std::vector<design::DSLicenseNotice> &notices);
/// One row per notice, in order.
std::vector<Row> rows(const std::vector<design::DSLicenseNotice> &notices, const QSet<QString> &opened);
/// Opens a closed licence or closes an open one.
void toggle(QSet<QString> &opened, const QString &name);

} // namespace AcknowledgementsPlan

} // namespace ferrick::settings
