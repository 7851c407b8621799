#pragma once

#include "FerrickDesign/StyleTokens.h"

namespace ferrick::design {

/// The five fixed style token sets, built once and immutable.
namespace StyleTable {

/// The token set of `style` (its `key` is `style`). Never allocates after the first call.
const StyleTokens &tokens(StyleKey style);

} // namespace StyleTable
} // namespace ferrick::design
