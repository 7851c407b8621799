#include "FerrickDesign/DSFontResolution.h"

#include "FerrickDesign/StyleTable.h"

namespace ferrick::design {

DSFontResolution DSFontResolution::resolve(const DSFontSpec &spec, StyleKey style,
                                           const std::function<bool(DSFontFamily)> &isAvailable)
{
    // Every style table maps all eight roles, so the entry always exists.
    const StyleFontSpec &entry = StyleTable::tokens(style).font(spec.role);
    const bool system = entry.family == DSFontFamily::System || entry.family == DSFontFamily::SystemMono;
    return {system || !isAvailable(entry.family), entry.family, entry.weight, spec.size * entry.sizeScale,
            entry.uppercase, entry.tracking};
}

} // namespace ferrick::design
