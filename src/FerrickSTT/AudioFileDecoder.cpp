/*
 * Screens a path before any decoding: it opens the file, requires a regular one with at least one
 * byte, and only then asks LoadableModule for the decoder's entry point and hands over the
 * arguments. A bad path therefore never costs a module load. Failures found here come back as
 * values in Result and are logged with the file name alone, without its folders.
 */
#include "FerrickSTT/AudioFileDecoder.h"

#include "FerrickSTT/AudioFileDecoding.h"
#include "Platform/Logger.h"
#include "Platform/modules/LoadableModule.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::stt::AudioFileDecoder {

namespace {

platform::Logger &log()
{
    static platform::Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("AudioFileDecoder"));
    return logger;
}

} // namespace

Result decodeTo16kMonoWav(const QString &path, double maxSeconds, const std::function<bool()> &isCancelled,
                          const std::function<void(double)> &onProgress, const QString &temporaryDirectory)
{
    const QString name = QFileInfo(path).fileName();
    auto readFailure = [&](const QString &detail) -> Result {
        log().error(QStringLiteral("cannot read %1: %2").arg(name, detail));
        return Failure{Failure::Kind::CannotRead, detail, 0, 0};
    };

    // A named pipe or device where a file is expected would block or never end.
    {
        // O_NONBLOCK makes the open of a pipe without a writer return at once. The type is then
        // read from this descriptor, not by looking the path up again.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return readFailure(QString::fromLocal8Bit(strerror(errno)));
        struct stat st{};
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(fd);
        if (!regular)
            return readFailure(QStringLiteral("not a regular file"));
        // A file of no bytes is empty, not of a format this computer cannot read.
        if (st.st_size == 0) {
            log().error(QStringLiteral("%1 is empty (0 bytes)").arg(name));
            return Failure{Failure::Kind::NoAudio, {}, 0, 0};
        }
    }

    const std::variant<void *, QString> entry =
        platform::LoadableModule::entry(QString::fromLatin1(AudioFileDecoding::moduleFileName), AudioFileDecoding::entryName);
    if (const QString *why = std::get_if<QString>(&entry))
        return readFailure(QStringLiteral("the audio decoder is missing (%1)").arg(*why));
    // The cast checks nothing, so the module's function must match Entry exactly; a static_assert
    // beside that function enforces it.
    const auto decode = reinterpret_cast<AudioFileDecoding::Entry>(std::get<void *>(entry));
    return decode(path, maxSeconds, isCancelled, onProgress, temporaryDirectory,
                  [](const QString &line) { log().error(line); });
}

} // namespace ferrick::stt::AudioFileDecoder
