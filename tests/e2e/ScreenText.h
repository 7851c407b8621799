#pragma once

#include <QImage>
#include <QString>

namespace ferrick::e2e {

/// Reads a short line of text off a piece of the screen as a person would,
/// with tesseract (Debian's tesseract-ocr): for captions that are drawn, not
/// laid out as widgets.
namespace ScreenText {

/// The path of tesseract; empty when it is not installed.
QString tesseractPath();
/// The one line of text in `image` (light text on a dark ground or the
/// reverse), its spaces dropped; `workFolder` keeps the enlarged picture that
/// was read. Empty when nothing could be read.
QString readLine(const QImage &image, const QString &workFolder);

} // namespace ScreenText

} // namespace ferrick::e2e
