/*
 * Turns three paths fixed by preprocessor macros at compile time into QString values.
 */
#include "BuildTree.h"

namespace ferrick::buildtree {

QString sourceDir() { return QStringLiteral(ONDREL_SOURCE_DIR); }
QString binaryDir() { return QStringLiteral(ONDREL_BINARY_DIR); }
QString appDir() { return QStringLiteral(ONDREL_APP_DIR); }

} // namespace ferrick::buildtree
