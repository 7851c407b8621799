// GNOME Shell's own texts read from a gettext catalogue in the person's
// language: a small catalogue written here, looked up as the shell does.
#include "Platform/gnome/GnomeShellCatalogue.h"

#include "EnvironmentGuard.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <utility>
#include <vector>

using ferrick::platform::gnomeShellText;

namespace {

/// Writes a gettext catalogue (.mo) of `pairs`, sorted by their English text.
bool writeCatalogue(const QString &path, std::vector<std::pair<QByteArray, QByteArray>> pairs)
{
    // Gettext finds a text by binary search in the table of originals, so that table must be in
    // sorted order.
    std::sort(pairs.begin(), pairs.end());
    const quint32 count = quint32(pairs.size());
    const quint32 originals = 28;
    const quint32 translations = originals + 8 * count;
    // Each table entry takes 8 bytes, a length and an offset. With three pairs the originals start
    // at 28, the translations at 52 and the strings at 76.
    quint32 offset = translations + 8 * count;
    QByteArray tables;
    QByteArray strings;
    QDataStream table(&tables, QIODevice::WriteOnly);
    table.setByteOrder(QDataStream::LittleEndian);
    for (const bool translated : {false, true}) {
        for (const auto &[english, own] : pairs) {
            const QByteArray &text = translated ? own : english;
            // The length leaves out the closing zero byte, but the offset below steps over it.
            table << quint32(text.size()) << offset;
            strings += text + '\0';
            offset += quint32(text.size() + 1);
        }
    }
    QByteArray file;
    QDataStream header(&file, QIODevice::WriteOnly);
    header.setByteOrder(QDataStream::LittleEndian);
    // Seven 32-bit fields, 28 bytes in all, which is where the originals start. The two zeros at
    // the end mean that there is no hash table.
    header << quint32(0x950412de) << quint32(0) << count << originals << translations << quint32(0) << quint32(0);
    QFile out(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && out.open(QIODevice::WriteOnly)
           && out.write(file + tables + strings) > 0;
}

TEST(GnomeShellCatalogueTest, ReadsTheShellsNamesInThePersonsLanguageAndKeepsEnglishWithoutOne)
{
    QTemporaryDir locales;
    // The entry with the empty original is the catalogue's header; its charset tells gettext how
    // the translations are encoded.
    ASSERT_TRUE(writeCatalogue(locales.filePath(QStringLiteral("de/LC_MESSAGES/gnome-shell.mo")),
                               {{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                {"Screenshots", "Bildschirmfotos"},
                                {"Screenshot from %s", "Bildschirmfoto vom %s"}}));
    // The message locale must not be plain C, where LANGUAGE is not looked at.
    const std::string before = std::setlocale(LC_MESSAGES, nullptr);
    if (!std::setlocale(LC_MESSAGES, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    ferrick::testsupport::EnvironmentGuard environment;
    environment.set("LANGUAGE", QByteArray("de"));

    EXPECT_EQ(gnomeShellText(QStringLiteral("Screenshots"), locales.path()), QStringLiteral("Bildschirmfotos"));
    EXPECT_EQ(gnomeShellText(QStringLiteral("Screenshot from %s"), locales.path()),
              QStringLiteral("Bildschirmfoto vom %s"));
    EXPECT_EQ(gnomeShellText(QStringLiteral("Screencast from %s"), locales.path()), QStringLiteral("Screencast from %s"))
        << "an untranslated text stays English";

    // Looks up a text that was just found elsewhere: the answer must depend on the folder given,
    // not on the earlier lookup.
    QTemporaryDir none;
    EXPECT_EQ(gnomeShellText(QStringLiteral("Screenshots"), none.path()), QStringLiteral("Screenshots"))
        << "no catalogue for the language";
    // The locale belongs to the whole process, so later tests would otherwise run with the changed
    // one.
    std::setlocale(LC_MESSAGES, before.c_str());
}

} // namespace
