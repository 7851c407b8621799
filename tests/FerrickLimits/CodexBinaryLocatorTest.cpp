/*
 * Checks how the Codex program is found on disk and which files the ownership checker accepts. The
 * locator is given a list of folders, follows the links and npm launchers in them, and returns the
 * real paths of native programs in order. The checker then judges one path by its content and by
 * the permissions of the file and its folder. Everything but the last check on a system program
 * runs on files built in a temporary tree.
 */
#include "FerrickLimits/CodexBinaryLocator.h"
#include "LimitsTestTree.h"
#include "TargetPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ferrick::limits;
using ferrick::limits::test::LimitsTestTree;

namespace {

// The literal is split after \x7F because E is a hex digit and would otherwise be read as part of
// the escape.
const QByteArray elf("\x7F" "ELF\x02\x01\x01", 7);

// Modes are set with chmod since, unlike the mode given when a file is created, it is not narrowed
// by the umask. A failed ASSERT here leaves only this helper, not the calling test.
void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST(LiveCodexBinaryLocator, StandardFoldersKeepPathOrderWithoutDuplicates)
{
    // The empty entry between the two colons is dropped and /usr/bin/../local/bin is cleaned to
    // /usr/local/bin. The folders below the home come after those from PATH.
    const QStringList folders = LiveCodexBinaryLocator::standardSearchDirectories(
        QStringLiteral("/opt/homebrew/bin::/usr/bin/../local/bin"), QStringLiteral("/home/u"));
    EXPECT_EQ(folders, (QStringList{QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
                                    QStringLiteral("/home/u/.npm-global/bin"), QStringLiteral("/home/u/.local/bin"),
                                    QStringLiteral("/home/u/.bun/bin"), QStringLiteral("/home/u/.volta/bin")}));
    EXPECT_EQ(LiveCodexBinaryLocator::standardSearchDirectories(std::nullopt, QStringLiteral("/h")).size(), 6);
}

TEST(LiveCodexBinaryLocator, FindsNativeFilesThroughLinksOnce)
{
    LimitsTestTree tree;
    const QString real = tree.write(QStringLiteral("store/codex-real"), elf);
    tree.makeFolder(QStringLiteral("one"));
    tree.makeFolder(QStringLiteral("two"));
    ASSERT_TRUE(QFile::link(real, tree.path(QStringLiteral("one/codex"))));
    ASSERT_TRUE(QFile::link(real, tree.path(QStringLiteral("two/codex"))));
    tree.write(QStringLiteral("short/codex"), "\x7F");
    tree.write(QStringLiteral("empty/codex"), "");
    const LiveCodexBinaryLocator locator({tree.path(QStringLiteral("missing")), tree.path(QStringLiteral("short")),
                                          tree.path(QStringLiteral("empty")), tree.path(QStringLiteral("one")),
                                          tree.path(QStringLiteral("two"))});
    // The one-byte and the empty file are passed over, as is the missing folder. Both links
    // resolve to the same file, so it is listed once, under its real path.
    EXPECT_EQ(locator.candidates(), QStringList{real});
    EXPECT_EQ(locator.locate(), real);
}

TEST(LiveCodexBinaryLocator, FollowsAnNpmLauncherToItsPackage)
{
    LimitsTestTree tree;
    const QString package = QStringLiteral("prefix/lib/node_modules/@openai/codex");
    tree.write(package + QStringLiteral("/bin/codex.js"), "#!/usr/bin/env node\n");
    tree.makeFolder(QStringLiteral("prefix/bin"));
    ASSERT_TRUE(QFile::link(tree.path(package + QStringLiteral("/bin/codex.js")), tree.path(QStringLiteral("prefix/bin/codex"))));
    const QString scope = package + QStringLiteral("/node_modules/@openai/");
    tree.write(scope + QStringLiteral("codex-darwin-arm64/vendor/a/bin/codex"), elf);
    tree.write(scope + QStringLiteral("codex-linux-x64/vendor/x86_64/codex/codex"), elf);
    const QString preferred = tree.write(scope + QStringLiteral("codex-linux-x64/vendor/x86_64/bin/codex"), elf);
    tree.write(scope + QStringLiteral("codex-linux-z/vendor/z/bin/codex"), elf);
    // Four packaged programs are present and one is expected. The darwin package is left out,
    // vendor/x86_64/bin wins over vendor/x86_64/codex, and codex-linux-x64 wins over
    // codex-linux-z.
    EXPECT_EQ(LiveCodexBinaryLocator({tree.path(QStringLiteral("prefix/bin"))}).candidates(), QStringList{preferred});

    // A launcher outside a "bin" folder gives nothing.
    tree.write(QStringLiteral("other/codex"), "#!/bin/sh\n");
    EXPECT_TRUE(LiveCodexBinaryLocator({tree.path(QStringLiteral("other"))}).candidates().isEmpty());
}

TEST(CodexBinaryOwnershipChecker, TrustsOnlyUnwritableElfFilesOfThisUserOrRoot)
{
    const CodexBinaryOwnershipChecker checker;
    LimitsTestTree tree;
    const QString folder = tree.makeFolder(QStringLiteral("bin"));
    setMode(folder, 0755);
    QFile::copy(QStringLiteral(FAKE_CODEX_APP_SERVER), tree.path(QStringLiteral("bin/codex")));
    const QString program = tree.path(QStringLiteral("bin/codex"));
    setMode(program, 0755);
    EXPECT_TRUE(checker.isTrusted(program));

    // Each case spoils one thing and the mode is put back to 0755 before the next, so a refusal
    // has a single cause.
    setMode(program, 0775);
    EXPECT_FALSE(checker.isTrusted(program)) << "group-writable";
    setMode(program, 0757);
    EXPECT_FALSE(checker.isTrusted(program)) << "writable by others";
    setMode(program, 0755);
    setMode(folder, 0777);
    EXPECT_FALSE(checker.isTrusted(program)) << "its folder is writable by others";
    setMode(folder, 0755);

    const QString script = tree.write(QStringLiteral("bin/script"), "#!/bin/sh\n");
    // The script gets the same mode as the accepted program, leaving its content as the only
    // difference.
    setMode(script, 0755);
    EXPECT_FALSE(checker.isTrusted(script)) << "not ELF";
    EXPECT_FALSE(checker.isTrusted(tree.path(QStringLiteral("bin/missing"))));

    if (QFile::exists(QStringLiteral("/usr/bin/true"))) {
        EXPECT_TRUE(checker.isTrusted(QStringLiteral("/usr/bin/true"))) << "root's programs";
    }
}

} // namespace
