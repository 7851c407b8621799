#pragma once

#include <QWidget>

namespace ferrick::design {

/// The placeholder of an empty tab or list: a large light symbol (22 points,
/// hidden from accessibility) above a centred, wrapping message (13 points),
/// both in the secondary ink, spacing 8. Takes the width it is offered; no
/// padding or background of its own. Accessibility reads the message.
class DSEmptyState final : public QWidget
{
    Q_OBJECT

public:
    static constexpr double glyphSize = 22;
    static constexpr double spacing = 8;

    DSEmptyState(const QString &glyph, const QString &message, QWidget *parent = nullptr);
    ~DSEmptyState() override;

    QString message() const { return m_message; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF messageRect(double width) const;

    QString m_glyph;
    QString m_message;
};

} // namespace ferrick::design
