#include "Platform/modules/LoadableModule.h"

#include "Platform/NamedPipeSupport.h"
#include "TargetPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace ferrick::platform;
using namespace ferrick::platform::testsupport;

namespace {

TEST(LoadableModule, OutsideABundleTheBuildFoldersModulesAreUsedAndAMissingOneIsAnError)
{
    // A test program has no bundle of its own: the modules are the build's.
    EXPECT_TRUE(LoadableModule::folder().endsWith(QStringLiteral("/Ondrel.app/Contents/MacOS/modules")))
        << LoadableModule::folder().toStdString();

    for (int attempt = 0; attempt < 2; ++attempt) { // a failed load is not remembered as loaded
        const std::variant<void *, QString> entry =
            LoadableModule::entry(QStringLiteral("ondrel-no-such-module.so"), "no_entry");
        ASSERT_TRUE(std::holds_alternative<QString>(entry));
        EXPECT_TRUE(std::get<QString>(entry).contains(QStringLiteral("ondrel-no-such-module.so")))
            << std::get<QString>(entry).toStdString();
    }
}

constexpr char answerEntry[] = "ondrel_test_module_answer";

/// A module folder of its own holding a copy of the test module and its build
/// record, which a case may damage.
class LoadableModuleFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ONDREL_TEST_MODULE), modulePath()));
        ASSERT_TRUE(QFile::copy(LoadableModule::recordPath(QStringLiteral(ONDREL_TEST_MODULE)),
                                LoadableModule::recordPath(modulePath())))
            << "the build records each module beside it";
        LoadableModule::setFolderForTesting(folder());
    }
    void TearDown() override { LoadableModule::setFolderForTesting({}); }

    QString folder() const { return m_dir.filePath(QStringLiteral("modules")); }
    /// Each case loads its module under a name of its own: a module once
    /// loaded stays loaded under its path.
    QString fileName() const
    {
        return QStringLiteral("ondrel-%1.so")
            .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                     .replace(QLatin1Char('/'), QLatin1Char('-')));
    }
    QString modulePath() const { return folder() + QLatin1Char('/') + fileName(); }
    QString outside(const QString &name) const { return m_dir.filePath(name); }

    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    /// Writes the record the build would have written for the module as it is now.
    static bool recordAsItIs(const QString &path)
    {
        const QByteArray bytes = readFile(path);
        return writeFile(LoadableModule::recordPath(path),
                         QByteArray::number(bytes.size()) + ' '
                             + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n');
    }

private:
    QTemporaryDir m_dir;
};

TEST_F(LoadableModuleFolder, AnIntactModuleLoadsAndALinkToOneBesideItIsFollowed)
{
    const std::variant<void *, QString> entry = LoadableModule::entry(fileName(), answerEntry);
    ASSERT_TRUE(std::holds_alternative<void *>(entry)) << std::get<QString>(entry).toStdString();
    EXPECT_EQ(reinterpret_cast<int (*)()>(std::get<void *>(entry))(), 42);

    const QString link = folder() + QStringLiteral("/ondrel-linked.so");
    ASSERT_TRUE(QFile::link(modulePath(), link));
    ASSERT_TRUE(QFile::copy(LoadableModule::recordPath(modulePath()), LoadableModule::recordPath(link)));
    EXPECT_TRUE(std::holds_alternative<LoadableModule::CheckedFile>(LoadableModule::checkedFile(link)));
}

class DamagedModule;

struct DamageRow {
    const char *name;
    /// Damages the module at `path`, in the fixture's folder.
    std::function<void(DamagedModule &fixture, const QString &path)> damage;
    /// What the error says of the module.
    QString says;
};

class DamagedModule : public LoadableModuleFolder, public ::testing::WithParamInterface<DamageRow>
{
public:
    using LoadableModuleFolder::outside;
    using LoadableModuleFolder::readFile;
    using LoadableModuleFolder::recordAsItIs;
    using LoadableModuleFolder::writeFile;
};

// Each was handed to the system loader before: a short file faulted inside it
// (SIGBUS), a pipe held the load (and every other) for ever, and a changed
// file or one elsewhere loaded unchecked.
TEST_P(DamagedModule, IsNotHandedToTheLoaderAndTheErrorSaysWhy)
{
    GetParam().damage(*this, modulePath());
    std::variant<void *, QString> entry;
    EXPECT_TRUE(returnsWithoutWaitingOnThePipe(modulePath(), [&] { entry = LoadableModule::entry(fileName(), answerEntry); }))
        << "the load waited for a writer";
    ASSERT_TRUE(std::holds_alternative<QString>(entry)) << "a damaged module was loaded";
    const QString error = std::get<QString>(entry);
    EXPECT_TRUE(error.contains(modulePath())) << error.toStdString();
    EXPECT_TRUE(error.contains(GetParam().says)) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedModule,
    ::testing::Values(
        DamageRow{"CutInHalf",
                  [](DamagedModule &f, const QString &path) {
                      const QByteArray bytes = f.readFile(path);
                      ASSERT_TRUE(f.writeFile(path, bytes.left(bytes.size() / 2)));
                  },
                  QStringLiteral("it is damaged: it holds")},
        // Even with a record that matches, the loader is not asked to map past the end.
        DamageRow{"CutInHalfAndRecordedSo",
                  [](DamagedModule &f, const QString &path) {
                      const QByteArray bytes = f.readFile(path);
                      ASSERT_TRUE(f.writeFile(path, bytes.left(bytes.size() / 2)));
                      ASSERT_TRUE(f.recordAsItIs(path));
                  },
                  QStringLiteral("it is cut short")},
        DamageRow{"OneByteChanged",
                  [](DamagedModule &f, const QString &path) {
                      QByteArray bytes = f.readFile(path);
                      bytes[bytes.size() - 1] = char(bytes.back() ^ 0x5a); // in the section table: it loads
                      ASSERT_TRUE(f.writeFile(path, bytes));
                  },
                  QStringLiteral("its contents are not those the build made")},
        DamageRow{"NamedPipe",
                  [](DamagedModule &, const QString &path) {
                      ASSERT_TRUE(QFile::remove(path));
                      ASSERT_TRUE(makeNamedPipe(path));
                  },
                  QStringLiteral("it is not a regular file")},
        DamageRow{"Folder",
                  [](DamagedModule &, const QString &path) {
                      ASSERT_TRUE(QFile::remove(path));
                      ASSERT_TRUE(QDir().mkdir(path));
                  },
                  QStringLiteral("it is not a regular file")},
        // A module elsewhere, with a record of its own beside it.
        DamageRow{"LinkToElsewhere",
                  [](DamagedModule &f, const QString &path) {
                      const QString elsewhere = f.outside(QStringLiteral("elsewhere.so"));
                      ASSERT_TRUE(QFile::rename(path, elsewhere));
                      ASSERT_TRUE(f.recordAsItIs(elsewhere));
                      ASSERT_TRUE(QFile::link(elsewhere, path));
                  },
                  QStringLiteral("it is a link to a file outside the module folder")},
        DamageRow{"NoRecord",
                  [](DamagedModule &, const QString &path) {
                      ASSERT_TRUE(QFile::remove(LoadableModule::recordPath(path)));
                  },
                  QStringLiteral("its build record")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A module whose libraries open a module through GLib from their constructors
// (libsoup does), loaded while another thread is inside a GLib module load
// (the spell checker's providers): loaded past GLib's lock, each thread held
// the lock the other waited for, and every thread that then needed the system
// loader (the main thread as the hub opened) waited for ever with them.
TEST(LoadableModule, ALoadTakesGLibsModuleLockBeforeTheSystemLoadersAsGLibItselfDoes)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(ONDREL_MODULE_LOAD_ORDER_PROBE),
                {QFileInfo(QStringLiteral(ONDREL_TEST_OPENER_MODULE)).absolutePath(),
                 QFileInfo(QStringLiteral(ONDREL_TEST_OPENER_MODULE)).fileName(), QStringLiteral(ONDREL_GMODULE_HOLDER)});
    ASSERT_TRUE(probe.waitForStarted());
    const bool ended = probe.waitForFinished(60000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished();
    }
    ASSERT_TRUE(ended) << "both loads still wait, each on the other's lock";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << "the module did not load or did not answer";
}

} // namespace
