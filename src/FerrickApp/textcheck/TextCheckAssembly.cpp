/*
 * Builds the text checking of the running application lazily: nothing but the settings exists
 * until session() is first called. That call resolves the data folder, looks for a grammar checker
 * program, picks a runner for it and joins runner, spell checker and settings into one session,
 * which later calls return. A missing folder, program or spell checker narrows what is checked but
 * never stops the session from being built. Teardown runs in two stages: stop() ends the resident
 * checker first, and the session is destroyed later with the assembly.
 */
#include "FerrickApp/textcheck/TextCheckAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/textcheck/TextCheckSettingsRows.h"
#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickSettings/SettingsView.h"
#include "FerrickTextCheck/HarperCheckSource.h"
#include "FerrickTextCheck/TextCheckSession.h"
#include "FerrickTextCheck/TextCheckSettings.h"
#include "Platform/SpellChecker.h"

#include <QDir>
#include <QProcessEnvironment>

#include <atomic>
#include <exception>

namespace ferrick::app {

namespace {

// In seconds; passed to the session as its last argument.
constexpr double debounceSeconds = 0.6;

/// Checks nothing: the session's spell-check source when the process has no
/// spell checker.
class NoSpellChecker final : public platform::SpellChecker
{
public:
    QStringList availableLanguages() override { return {}; }
    std::optional<platform::TextRange> firstMisspelling(const QString &, qsizetype, const QString &) override
    {
        return std::nullopt;
    }
    QStringList suggestions(const QString &, const QString &) override { return {}; }
};

// A snapshot of the environment as a map, the form both the program search and the interpreter
// check take. Later changes to the environment do not reach it.
std::map<QString, QString> processEnvironment()
{
    std::map<QString, QString> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        environment.emplace(key, system.value(key));
    return environment;
}

} // namespace

TextCheckAssembly::TextCheckAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_settings(std::make_unique<textcheck::TextCheckSettings>(context.services.hub.defaults))
{
}

TextCheckAssembly::~TextCheckAssembly()
{
    // The order matters: with the resident checker shut down, destroying the session does not have
    // to wait for a running check. The settings are still alive here, and the session was given a
    // reference to them.
    stop();
    m_session.reset();
}

std::vector<FeatureStep> TextCheckAssembly::teardownSteps()
{
    // The step only stops the checker and leaves the session in place. The destructor calls stop()
    // again on the same runner, so shutDown() must tolerate a second call.
    return {{QStringLiteral("text check"), [this] { stop(); }}};
}

void TextCheckAssembly::stop()
{
    // A check waiting on the resident checker ends at once and none starts it
    // again, so the session's queue drains and joins without delay when the
    // session goes with the assembly (after the views that use it).
    if (m_resident)
        m_resident->shutDown();
}

textcheck::TextCheckSession *TextCheckAssembly::session()
{
    // m_session is assigned at the very end, so a call that throws midway leaves it null and the
    // next call builds afresh. There is no lock, so calls must come from one thread.
    if (m_session)
        return m_session.get();
    AppServices &services = this->services();
    QString dataDirectory;
    if (services.speechDataDirectory) {
        // A failing data folder is logged and then treated like an absent one: dataDirectory stays
        // empty and the setup goes on.
        try {
            dataDirectory = services.speechDataDirectory();
        } catch (const std::exception &error) {
            clipboard::ClipboardLogger::bootstrap().error(
                QStringLiteral("text check: no data folder: %1").arg(QString::fromUtf8(error.what())));
        }
    }
    // Without a data folder the path is empty rather than relative, since a relative one would be
    // looked up in the current directory. With "/data", "TextCheck/harper-cli" becomes
    // "/data/TextCheck/harper-cli".
    const auto inData = [&](const char *relative) {
        return dataDirectory.isEmpty() ? QString() : QDir(dataDirectory).filePath(QString::fromLatin1(relative));
    };
    const QString bundled = QDir(services.bundle.resourcesDir()).filePath(QStringLiteral("harper-cli"));
    const std::map<QString, QString> environment = processEnvironment();
    std::optional<QString> program = textcheck::HarperBinaryLocation::find(
        environment, bundled, inData("TextCheck/harper-cli"), textcheck::HarperBinaryLocation::isExecutableFile);
    // The bundled checker is a node script: without node it could only fail
    // at every check, so it is left out, and the log says why.
    QString unavailable = QStringLiteral("text check: Harper недоступен, работают орфография и правила");
    if (program) {
        if (const std::optional<QString> missing = textcheck::HarperBinaryLocation::missingInterpreter(
                *program, environment, textcheck::HarperBinaryLocation::isExecutableFile)) {
            unavailable = QStringLiteral("text check: the grammar checker %1 needs \"%2\", which is not installed "
                                         "(for node: the nodejs package); spelling and the own rules still run")
                              .arg(*program, *missing);
            // Comes after the message, which still reads *program. With the program cleared, both
            // runner branches below are skipped and harper stays null.
            program.reset();
        }
    }
    const QString userDictionary = inData("TextCheck/harper-user-dictionary.txt");
    const QString fileDictionary = inData("TextCheck/harper-file-dictionary.txt");
    std::shared_ptr<textcheck::HarperRunning> harper;
    // The choice rests on the path alone: a program found anywhere else gets the runner without a
    // resident process.
    if (program && *program == bundled) {
        // Loading the checker costs seconds and hundreds of megabytes: the bundled one stays resident.
        textcheck::ResidentHarperRunner::Options options;
        options.binaryPath = *program;
        options.userDictionaryPath = userDictionary;
        options.fileDictionaryPath = fileDictionary;
        // Logged once: a checker that cannot start is tried again at each check.
        options.onStartFailure = [logged = std::make_shared<std::atomic_bool>(false)](const QString &reason) {
            if (!logged->exchange(true))
                clipboard::ClipboardLogger::bootstrap().error(
                    QStringLiteral("text check: the grammar checker did not start (%1); spelling and the own rules "
                                   "still run")
                        .arg(reason));
        };
        // Kept as a member as well as in harper, so that stop() can reach the process after the
        // checker has taken its share.
        m_resident = std::make_shared<textcheck::ResidentHarperRunner>(options);
        harper = m_resident;
    } else if (program) {
        harper = std::make_shared<textcheck::LiveHarperRunner>(*program, userDictionary, fileDictionary,
                                                               QStringLiteral("us"));
    }
    // Static because the checker and the language detector are given a reference to it, which must
    // stay valid after this function returns.
    static NoSpellChecker noSpellChecker;
    platform::SpellChecker &spelling = services.spellChecker ? *services.spellChecker : noSpellChecker;
    textcheck::TextChecker checker = textcheck::TextChecker::live(
        spelling, harper, [&unavailable] { clipboard::ClipboardLogger::bootstrap().notice(unavailable); });
    m_session = std::make_unique<textcheck::TextCheckSession>(
        std::move(checker), *m_settings, std::make_shared<textcheck::DictionaryLanguageDetector>(spelling),
        std::make_unique<textcheck::MainQueueTextCheckScheduling>(services.hub.mainQueue),
        std::make_unique<textcheck::SerialQueueTextCheckDispatching>(services.hub.mainQueue), debounceSeconds);
    return m_session.get();
}

void TextCheckAssembly::addSettings(settings::SettingsView &view)
{
    view.experimental.textCheckRows = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        // The settings view may call this after the assembly is gone. The weak token is tested
        // before this is touched, and the builder then yields no widget.
        if (!alive.lock())
            return nullptr;
        return new TextCheckSettingsRows(*m_settings);
    };
}

} // namespace ferrick::app
