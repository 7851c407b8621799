#pragma once

#include "FerrickKeyboardAutoSwitch/LayoutLanguage.h"

#include <QSet>
#include <QString>

#include <variant>

namespace ferrick::autoswitch {

/// The word belongs to the other layout's language; confidence in (0, 1].
struct SwitchLayout {
    double confidence = 0;
    friend bool operator==(const SwitchLayout &, const SwitchLayout &) = default;
};
/// Leave the layout alone.
struct Keep {
    friend bool operator==(const Keep &, const Keep &) = default;
};
using WrongLayoutVerdict = std::variant<SwitchLayout, Keep>;

/// Judges from adjacent letter pairs whether a word was typed on the wrong
/// layout: the word as typed must be implausible in its layout's language and
/// the same keys read on the other layout plausible in the other language, by
/// a margin. Pure; any thread.
struct WrongLayoutHeuristic {
    int minLength = 0;
    double margin = 0;
    double plausibleFloor = 0;
    double implausibleCeil = 0;

    /// The values the application uses: 4, 0.4, -0.2, -0.34.
    static WrongLayoutHeuristic standard() { return {4, 0.4, -0.2, -0.34}; }

    /// In [-1, 0]: minus the share of adjacent character pairs of the lower-cased
    /// word that are not in the language's pair set; 0 for fewer than two characters.
    static double score(const QString &word, LayoutLanguage language);
    WrongLayoutVerdict verdict(const QString &typed, LayoutLanguage currentLayoutLanguage) const;

    static const QSet<QString> &enBigrams();
    static const QSet<QString> &ruBigrams();
};

} // namespace ferrick::autoswitch
