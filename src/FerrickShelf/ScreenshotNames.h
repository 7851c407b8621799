#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace ferrick::shelf {

/// The names the desktop gives screenshots: the folder under the pictures
/// folder whose pictures all count, and the file names of screenshots saved
/// in the pictures folder itself. GNOME Shell writes them in the person's
/// language; the English ones always count too.
struct ScreenshotNames {
    /// Folder names under the pictures folder.
    QStringList folders{QStringLiteral("Screenshots")};
    /// File name templates, %s standing for the time the shot was taken.
    QStringList files{QStringLiteral("Screenshot from %s")};

    /// The English names plus those `translate` gives for them where they differ.
    static ScreenshotNames translated(const std::function<QString(const QString &english)> &translate);

    /// Whether a file named `name` is a screenshot: any PNG or JPEG in one of
    /// the folders; in the pictures folder one whose name begins "Screenshot"
    /// or follows a template (a "-2" GNOME adds to a taken name included).
    bool isScreenshotName(bool inScreenshotsFolder, const QString &name) const;
};

} // namespace ferrick::shelf
