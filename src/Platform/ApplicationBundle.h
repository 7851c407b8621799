#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace ferrick::platform {

/// An application folder laid out as X.app/Contents/{MacOS,Resources,Info.plist}.
/// A value type; the Info.plist is read once, when the bundle is made.
class ApplicationBundle
{
public:
    /// An invalid bundle: empty paths, no info values.
    ApplicationBundle() = default;
    /// The bundle at `bundlePath` (made absolute and cleaned). It is valid when
    /// `<bundlePath>/Contents` is a folder; a missing or malformed Info.plist
    /// leaves it valid with no info values (and is logged).
    explicit ApplicationBundle(const QString &bundlePath);

    /// The bundle around the running executable (from /proc/self/exe, so a
    /// symbolic link to the executable still finds the real folder). Invalid
    /// when the executable is not in an X.app/Contents/MacOS folder, as in tests.
    /// Worked out once per process.
    static ApplicationBundle main();

    /// The bundle around `executablePath` when it lies directly in
    /// X.app/Contents/MacOS, else an invalid bundle.
    static ApplicationBundle forExecutable(const QString &executablePath);

    bool isValid() const { return m_valid; }

    /// Empty when invalid, like the folders below.
    QString bundlePath() const { return m_path; }
    QString contentsDir() const;
    /// Contents/MacOS: the programs and the modules' resource bundles.
    QString executableDir() const;
    /// Contents/Resources.
    QString resourcesDir() const;
    QString infoPlistPath() const;

    /// The Info.plist value with its property-list type (a boolean is a bool),
    /// or an invalid QVariant when absent.
    QVariant infoValue(const QString &key) const { return m_info.value(key); }
    QVariantMap infoDictionary() const { return m_info; }

private:
    QString below(const char *relative) const;

    QString m_path;
    bool m_valid = false;
    QVariantMap m_info;
};

} // namespace ferrick::platform
