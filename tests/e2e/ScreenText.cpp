/*
 * Reads a caption by cleaning up its picture, running tesseract on it as a separate program and
 * collecting the text file that it leaves. The pictures, logs and results share a numbered stem in
 * the work folder. A step that fails gives an empty string, so a caller cannot tell a missing
 * tesseract from an unreadable picture.
 */
#include "ScreenText.h"

#include "SpawnedProgram.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>

using namespace std::chrono_literals;

namespace ferrick::e2e {

QString ScreenText::tesseractPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("tesseract"));
}

QString ScreenText::readLine(const QImage &image, const QString &workFolder)
{
    const QString program = tesseractPath();
    if (program.isEmpty() || image.isNull())
        return {};
    // Dark text on white, five times larger, with a margin: what the
    // recogniser reads best.
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += line[x];
    }
    // An average below 128 means a dark ground, since the ground covers more of the picture than
    // the letters. At 100 by 20 pixels the limit is 256000; a sum of 80000 is inverted.
    if (sum < qint64(grey.width()) * grey.height() * 128)
        grey.invertPixels();
    // 20 white pixels on each side: 100 by 20 becomes 540 by 140.
    QImage page(grey.width() * 5 + 40, grey.height() * 5 + 40, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    const QImage large = grey.scaled(grey.size() * 5, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Copied row by row because the two images may pad their rows differently.
    for (int y = 0; y < large.height(); ++y)
        std::copy_n(large.constScanLine(y), large.width(), page.scanLine(y + 20) + 20);

    // Keeps the names apart when several pictures are read in one process, even from several
    // threads.
    static std::atomic<int> serial{0};
    const QString stem = QDir(workFolder).filePath(QStringLiteral("screen-text-%1").arg(++serial));
    if (!page.save(stem + QStringLiteral(".png")))
        return {};
    SpawnedProgram::Options options;
    options.program = program;
    // One line; letters, digits and the clock's colon.
    options.arguments = {stem + QStringLiteral(".png"), stem, QStringLiteral("--psm"), QStringLiteral("7"),
                         QStringLiteral("-c"),
                         QStringLiteral("tessedit_char_whitelist=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789:")};
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    options.standardErrorPath = stem + QStringLiteral(".log");
    const std::unique_ptr<SpawnedProgram> run = SpawnedProgram::start(options);
    if (!run || !run->waitForExit(60s))
        return {};
    // tesseract adds ".txt" to the output name it was given.
    QFile text(stem + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly))
        return {};
    // "12 : 45" and a line feed come back as "12:45".
    return QString::fromUtf8(text.readAll()).simplified().remove(QLatin1Char(' '));
}

} // namespace ferrick::e2e
