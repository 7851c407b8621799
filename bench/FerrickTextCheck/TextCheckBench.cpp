// One check of a 2,000-character note mixing English and Russian, as the
// session's work runs it (segments, then each source once per language, the
// grammar checker taking all the English segments in one request), with the
// bundled grammar checker resident and warm. Reports the checker's start time
// and its resident memory. Target: under 150 ms per check.
#include "BuildTree.h"
#include "FerrickTextCheck/HarperCheckSource.h"
#include "FerrickTextCheck/TextCheckLanguage.h"
#include "FerrickTextCheck/TextChecker.h"
#include "Platform/spelling/EnchantSpellChecker.h"

#include <QFile>

#include <benchmark/benchmark.h>

using namespace ferrick::textcheck;

namespace {

/// An English paragraph and a Russian one, 1,000 characters each.
QString paragraphNote()
{
    const QString english = QStringLiteral("I has a speling eror in this sentense, and their is more to fix here. ");
    const QString russian = QStringLiteral("ну я как бы пошёл домой. это это было давно, короче всё хорошо. ");
    QString first;
    while (first.size() < 1000)
        first += english;
    QString second;
    while (second.size() < 1000)
        second += russian;
    return first.left(999) + u'\n' + second.left(1000);
}

/// English and Russian sentences taking turns: 2,000 characters, about thirty segments.
QString mixedNote()
{
    const QString english = QStringLiteral("I has a speling eror in this sentense, and their is more to fix here. ");
    const QString russian = QStringLiteral("ну я как бы пошёл домой. это это было давно, короче всё хорошо. ");
    QString note;
    while (note.size() < 2000)
        note += english + russian;
    return note.left(2000);
}

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

void BM_MixedNoteWithResidentChecker(benchmark::State &state, QString (*makeNote)())
{
    ResidentHarperRunner::Options options;
    options.binaryPath = ferrick::buildtree::appDir() + QStringLiteral("/Contents/Resources/harper-cli");
    auto runner = std::make_shared<ResidentHarperRunner>(options);
    auto &spelling = ferrick::platform::EnchantSpellChecker::shared();
    const TextChecker checker = TextChecker::live(spelling, runner, nullptr);
    const ScriptLanguageSegmenter segmenter(std::make_shared<DictionaryLanguageDetector>(spelling));
    const QString note = makeNote();
    const std::vector<TextCheckLanguage> candidates = betaLanguages();
    // Warm: the first English segment starts the checker.
    if (runner->lint(QStringLiteral("warm up")).exitCode != 0) {
        state.SkipWithError("the bundled grammar checker did not start (node and harper.js installed?)");
        return;
    }
    std::size_t findings = 0;
    for (auto _ : state) {
        findings = checker.checkSegments(note, segmenter.segments(note, candidates)).size();
        benchmark::DoNotOptimize(findings);
    }
    state.counters["findings"] = double(findings);
    state.counters["checkerStartSeconds"] = runner->lastStartSeconds().value_or(-1);
    state.counters["checkerRssMB"] = residentMegabytes(runner->processId().value_or(0));
}
BENCHMARK_CAPTURE(BM_MixedNoteWithResidentChecker, paragraphs, paragraphNote)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_MixedNoteWithResidentChecker, sentencesTakingTurns, mixedNote)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

/// The same note with the dictionary and the own rules only: what Ondrel's side costs.
void BM_MixedNoteWithoutGrammarChecker(benchmark::State &state)
{
    auto &spelling = ferrick::platform::EnchantSpellChecker::shared();
    const TextChecker checker = TextChecker::live(spelling, nullptr, nullptr);
    const ScriptLanguageSegmenter segmenter(std::make_shared<DictionaryLanguageDetector>(spelling));
    const QString note = mixedNote();
    for (auto _ : state) {
        const std::size_t findings = checker.checkSegments(note, segmenter.segments(note, betaLanguages())).size();
        benchmark::DoNotOptimize(findings);
    }
}
BENCHMARK(BM_MixedNoteWithoutGrammarChecker)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
