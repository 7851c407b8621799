#pragma once

#include <QString>

namespace ferrick::update {

/// Build numbers and versions as the appcast writes them ("25", "1.2.10").
namespace UpdateVersion {

/// Compares segment by segment (split at "."): two numbers numerically, else
/// as text; a missing segment counts as 0. Negative, zero or positive.
int compare(const QString &a, const QString &b);

} // namespace UpdateVersion

} // namespace ferrick::update
