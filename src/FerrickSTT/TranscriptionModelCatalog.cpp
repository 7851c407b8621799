/*
 * Joins the Whisper and Parakeet catalogues into one list and turns a chosen model id into the
 * files an engine needs. standing() decides which rows are offered; offered() and retired() split
 * all() by it, so each row lands in exactly one of them. resolve() goes from the choice, through
 * the installed test, to the paths, and ends in NotChosen, Missing or Ready. An id is taken to be
 * either a Whisper or a Parakeet one, and the code dereferences one side once the other is ruled
 * out.
 */
#include "FerrickSTT/TranscriptionModelCatalog.h"

#include "FerrickSTT/ParakeetModelCatalog.h"
#include "FerrickSTT/WhisperModelCatalog.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace ferrick::stt {

STTEngine ResolvedTranscriptionModel::engine() const
{
    // The variant's type is the engine tag: a QString means Whisper, a set of files means
    // Parakeet.
    return std::holds_alternative<QString>(m_value) ? STTEngine::Whisper : STTEngine::Parakeet;
}

QString ResolvedTranscriptionModel::describedForLog() const
{
    if (const auto *file = std::get_if<QString>(&m_value))
        return QFileInfo(*file).fileName();
    const auto &files = std::get<ParakeetEngine::ModelFiles>(m_value);
    // The inner path() drops the file name and the outer fileName() keeps the last folder:
    // "/m/v3/encoder.x" is logged as "parakeet v3".
    return QStringLiteral("parakeet ") + QFileInfo(QFileInfo(files.encoder).path()).fileName();
}

QStringList ResolvedTranscriptionModel::missingFiles(const std::function<bool(const QString &)> &fileExists) const
{
    if (const auto *file = std::get_if<QString>(&m_value))
        return fileExists(*file) ? QStringList() : QStringList {*file};
    return std::get<ParakeetEngine::ModelFiles>(m_value).missing(fileExists);
}

std::optional<WhisperModelID> ResolvedTranscriptionModel::whisperModelID() const
{
    const auto *file = std::get_if<QString>(&m_value);
    if (!file)
        return std::nullopt;
    const QString name = QFileInfo(*file).fileName();
    if (!name.startsWith(QLatin1String("ggml-")) || !name.endsWith(QLatin1String(".bin")))
        return std::nullopt;
    // Cuts the 5 characters of "ggml-" and the 4 of ".bin": "ggml-tiny.bin" has 13, so mid(5, 4)
    // gives "tiny". Prefix and suffix cannot overlap, so the length is never negative. A name that
    // is no known raw value gives none.
    return core::fromRaw<WhisperModelID>(name.mid(5, name.size() - 9));
}

std::optional<QString> ResolvedTranscriptionModel::whisperFile() const
{
    if (const auto *file = std::get_if<QString>(&m_value))
        return *file;
    return std::nullopt;
}

std::optional<ParakeetEngine::ModelFiles> ResolvedTranscriptionModel::parakeetFiles() const
{
    if (const auto *files = std::get_if<ParakeetEngine::ModelFiles>(&m_value))
        return *files;
    return std::nullopt;
}

std::optional<ResolvedTranscriptionModel> ModelResolution::model() const
{
    if (const auto *ready = std::get_if<Ready>(&value))
        return ready->model;
    return std::nullopt;
}

namespace TranscriptionModelCatalog {

std::vector<TranscriptionModel> all()
{
    std::vector<TranscriptionModel> rows;
    // Whisper rows come first; retired() keeps this order, while offered() sorts its rows again.
    for (const auto &row : WhisperModelCatalog::all())
        rows.push_back({TranscriptionModelID(row.id), row.displayName(), row.megabytes(), row.quality});
    for (const auto &row : ParakeetModelCatalog::all())
        rows.push_back({TranscriptionModelID(row.id), row.displayName, row.megabytes(), row.quality});
    return rows;
}

ModelStanding standing(const TranscriptionModelID &id)
{
    const auto whisper = id.whisper();
    // Parakeet ids have no retired reason, so they count as offered.
    if (!whisper)
        return {};
    // A non-empty reason is what retires a model: filling one in moves the row from offered() to
    // retired() with no other change.
    switch (*whisper) {
    case WhisperModelID::Tiny:
        return {QStringLiteral("Measured 2026-09-04: 62.5% of the words wrong when one sentence switches language. "
                               "Large v3 Turbo got the same sentence exactly right.")};
    case WhisperModelID::Base:
        return {QStringLiteral("Measured 2026-09-04: 54.2% of the words wrong when one sentence switches language.")};
    case WhisperModelID::Small:
        return {QStringLiteral("No longer recommended. You can keep using it, or pick another model.")};
    case WhisperModelID::Medium:
        return {QStringLiteral("Nothing left to win: it is the same engine at the same size as Large v3 Turbo, which "
                               "transcribes that sentence without an error.")};
    case WhisperModelID::LargeV3Turbo:
        return {};
    }
    return {};
}

std::vector<TranscriptionModel> offered()
{
    const auto position = [](const TranscriptionModelID &id) {
        if (id == TranscriptionModelID(ParakeetModelID::Tdt06bV3))
            return 0;
        if (id == TranscriptionModelID(WhisperModelID::LargeV3Turbo))
            return 1;
        // Other offered rows tie at the end, where the stable sort leaves them in catalogue order.
        return INT_MAX;
    };
    std::vector<TranscriptionModel> rows;
    for (const auto &row : all())
        if (standing(row.id).isOffered())
            rows.push_back(row);
    // all() puts Large v3 Turbo before Parakeet v3, so keys 1 and 0 swap the two here.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const auto &a, const auto &b) { return position(a.id) < position(b.id); });
    return rows;
}

std::vector<TranscriptionModel> retired()
{
    std::vector<TranscriptionModel> rows;
    for (const auto &row : all())
        if (!standing(row.id).isOffered())
            rows.push_back(row);
    return rows;
}

bool isInstalled(const QString &dataDirectory, const TranscriptionModelID &id)
{
    if (const auto whisper = id.whisper())
        return WhisperModelCatalog::isInstalled(dataDirectory, *whisper);
    return ParakeetModelCatalog::isInstalled(dataDirectory, *id.parakeet());
}

ModelResolution resolve(const QString &dataDirectory, const std::optional<TranscriptionModelID> &chosen)
{
    // Binds the folder to the catalogue's own installed test, so both overloads share one set of
    // rules.
    return resolve(dataDirectory, chosen,
                   [&dataDirectory](const TranscriptionModelID &id) { return isInstalled(dataDirectory, id); });
}

ModelResolution resolve(const QString &dataDirectory, const std::optional<TranscriptionModelID> &chosen,
                        const std::function<bool(const TranscriptionModelID &)> &isInstalled)
{
    if (!chosen)
        return {ModelResolution::NotChosen {}};
    // The parameter hides the namespace function of the same name, so a caller's own test is the
    // one asked.
    if (!isInstalled(*chosen))
        return {ModelResolution::Missing {*chosen}};
    if (const auto parakeet = chosen->parakeet()) {
        const auto files = ParakeetModelCatalog::modelFiles(dataDirectory, *parakeet);
        // Still possible after the installed test passed, since a supplied test need not look at
        // the folder; without paths the model counts as missing.
        if (!files)
            return {ModelResolution::Missing {*chosen}};
        return {ModelResolution::Ready {ResolvedTranscriptionModel::parakeet(*files)}};
    }
    const auto file = WhisperModelCatalog::fileURL(dataDirectory, *chosen->whisper());
    if (!file)
        return {ModelResolution::Missing {*chosen}};
    return {ModelResolution::Ready {ResolvedTranscriptionModel::whisper(*file)}};
}

} // namespace TranscriptionModelCatalog

} // namespace ferrick::stt
