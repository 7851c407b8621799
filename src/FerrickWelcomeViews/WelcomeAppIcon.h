#pragma once

#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <optional>

namespace ferrick::welcome {

/// The application's icon for the welcome's introduction: the bundle's
/// "Contents/Resources/AppIcon.icns" when it loads as an image, otherwise the
/// drawn seal of the status item ("◈" knocked out of a rounded square),
/// which the view tints like text. A missing, unreadable or empty file simply
/// gives the seal.
namespace WelcomeAppIcon {

enum class Source { BundleIcon, SealFallback };

struct Resolved {
    /// The loaded icon; null for the seal, which is drawn at its size.
    QImage image;
    Source source = Source::SealFallback;
    /// What assistive technologies would call it.
    QString accessibleDescription = QStringLiteral("Ondrel");
};

/// The seal's side in points.
inline constexpr int sealSide = 18;

/// The icon of the application folder at `bundlePath` (X.app): its
/// Contents/Resources/AppIcon.icns, or the seal when there is none.
Resolved live(const QString &bundlePath);
/// The icon of a file, or the seal without one or when it is not an image.
Resolved resolve(const std::optional<QString> &iconPath);
/// The seal's outline in a square of `side`: the rounded square with the
/// glyph cut out (even-odd), ready to be filled in one colour.
QPainterPath sealPath(double side);

} // namespace WelcomeAppIcon

/// The icon at 28 × 28 points: the bundle icon in its own colours, resized
/// smoothly, or the seal filled with the primary text colour. Hidden from
/// accessibility.
class WelcomeAppIconView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int side = 28;

    explicit WelcomeAppIconView(WelcomeAppIcon::Resolved icon, QWidget *parent = nullptr);
    ~WelcomeAppIconView() override;

    const WelcomeAppIcon::Resolved &icon() const { return m_icon; }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WelcomeAppIcon::Resolved m_icon;
};

} // namespace ferrick::welcome
