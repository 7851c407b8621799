/*
 * Turns typeface requests into Qt fonts. styled() looks up the style's entry for the role and
 * takes either the shipped family or the request's system base; font() maps a family and weight to
 * a face through DSFontRegistry, whose first lookup registers the bundled fonts. Where a face is
 * missing, the system font takes its place.
 */
#include "FerrickDesign/DSFontFactory.h"

#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/StyleTable.h"

#include <QFontDatabase>

namespace ferrick::design {
namespace {

void applySize(QFont &font, double size)
{
    // Qt counts points as 1/72 inch: a design size of 13 becomes 9.75 points, which is 13 pixels
    // at 96 dpi.
    font.setPointSizeF(size * 72.0 / 96.0);
}

QFont systemAt(double size, int weight, bool mono)
{
    QFont f = QFontDatabase::systemFont(mono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    applySize(f, size);
    f.setWeight(DSFontFactory::qtWeight(weight));
    return f;
}

} // namespace

QFont::Weight DSFontFactory::qtWeight(int weight)
{
    // The limits lie midway between the hundreds, so 449 is still Normal and 450 is Medium. The
    // names cross at the light end: Qt's Thin is 100 and its ExtraLight 200.
    if (weight < 150) return QFont::Thin;       // ultra light
    if (weight < 250) return QFont::ExtraLight; // thin
    if (weight < 350) return QFont::Light;
    if (weight < 450) return QFont::Normal;
    if (weight < 550) return QFont::Medium;
    if (weight < 650) return QFont::DemiBold;
    if (weight < 750) return QFont::Bold;
    if (weight < 850) return QFont::ExtraBold;
    return QFont::Black;
}

QFont DSFontFactory::fontNamed(const QString &postScriptName, double fallbackSize, int fallbackWeight)
{
    const auto face = DSFontRegistry::face(postScriptName);
    if (!face)
        return systemAt(fallbackSize, fallbackWeight, false);
    QFont f(face->family);
    applySize(f, fallbackSize);
    // The weight read from the face itself is requested, not the caller's, which counts only in
    // the system fallback above.
    f.setWeight(QFont::Weight(face->weight));
    return f;
}

QFont DSFontFactory::font(DSFontFamily family, double size, int weight)
{
    switch (family) {
    case DSFontFamily::System:
        return systemAt(size, weight, false);
    case DSFontFamily::SystemMono:
        return systemAt(size, weight, true);
    case DSFontFamily::PlexMono: {
        const char *face = weight < 450 ? "IBMPlexMono-Regular" : weight <= 550 ? "IBMPlexMono-Medium" : "IBMPlexMono-SemiBold";
        return fontNamed(QLatin1String(face), size, weight);
    }
    case DSFontFamily::Syncopate:
        // The weight matters here only if the face is missing and the system font stands in.
        return fontNamed(QStringLiteral("Syncopate-Bold"), size, weight);
    case DSFontFamily::Archivo:
    case DSFontFamily::Stencil: {
        const QString qtFamily = DSFontRegistry::qtFamily(family);
        if (qtFamily.isEmpty())
            return systemAt(size, weight, false);
        // Static faces per weight: Qt picks the face nearest the weight.
        QFont f(qtFamily);
        applySize(f, size);
        // Keeps the request on the design scale: 0 becomes 100 and 950 becomes 900.
        f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
        return f;
    }
    }
    return systemAt(size, weight, false);
}

QFont DSFontFactory::systemFont(const DSSystemFont &base)
{
    return systemAt(base.size, base.weight, base.monospaced);
}

DSStyledFont DSFontFactory::styled(const DSFontSpec &spec, StyleKey style)
{
    const StyleFontSpec &entry = StyleTable::tokens(style).font(spec.role);
    DSStyledFont result;
    // An entry with a system family draws with the request's own base font, so the entry's weight
    // and scale play no part.
    const bool shipped = entry.family != DSFontFamily::System && entry.family != DSFontFamily::SystemMono;
    // A size of 20 with a scale of 1.1 is drawn at 22 in the style's weight; the fallback uses the
    // base size unscaled.
    if (shipped && DSFontRegistry::isAvailable(entry.family))
        result.font = font(entry.family, spec.size * entry.sizeScale, entry.weight);
    else
        result.font = systemFont(spec.base);
    // Case and figures travel beside the font and also hold for the fallback; the code that draws
    // the text has to apply them.
    result.uppercase = entry.uppercase;
    result.digits = spec.digits;
    return result;
}

} // namespace ferrick::design
