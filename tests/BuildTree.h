#pragma once

#include <QString>

/// Where this build's checkout, build folder and application folder lie. The
/// paths are compiled into one file only, so every other test object is the
/// same in any clone and a shared compiler cache serves them all.
namespace ferrick::buildtree {
QString sourceDir();
QString binaryDir();
QString appDir();
} // namespace ferrick::buildtree
