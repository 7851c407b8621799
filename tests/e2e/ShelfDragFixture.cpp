// A program with a window to drag things from, or to drop things on, for the
// shelf's end-to-end cases. It prints "ready" once its window is in front.
//   --files PATH…    a press in the window drags these files (text/uri-list)
//   --text TEXT      drags plain text
//   --png PATH       drags the PNG file's bytes as image/png
//   --link URL       drags a web link as a browser does (uri-list and text)
//   --receive FILE   takes drops instead: for each drop it writes to FILE, as
//                    one JSON object, the formats offered, the first URL's
//                    local path and the bytes of the first non-URL format
//                    (base 64), then prints "received"
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

QStringList valuesAfter(const QStringList &arguments, const QString &flag)
{
    const qsizetype at = arguments.indexOf(flag);
    QStringList values;
    for (qsizetype i = at + 1; at >= 0 && i < arguments.size() && !arguments[i].startsWith(QLatin1String("--")); ++i)
        values.append(arguments[i]);
    return values;
}

class Window final : public QWidget
{
public:
    explicit Window(QStringList arguments)
        : m_arguments(std::move(arguments))
    {
        m_receiveTo = valuesAfter(m_arguments, QStringLiteral("--receive")).value(0);
        setAcceptDrops(!m_receiveTo.isEmpty());
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_receiveTo.isEmpty())
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(makeData());
        const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        say("dragged " + QByteArray::number(int(result)));
    }
    void dragEnterEvent(QDragEnterEvent *event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        const QMimeData *mime = event->mimeData();
        QJsonObject record;
        record.insert(QStringLiteral("formats"), QJsonArray::fromStringList(mime->formats()));
        record.insert(QStringLiteral("path"), mime->urls().isEmpty() ? QString() : mime->urls().first().toLocalFile());
        for (const QString &format : mime->formats()) {
            if (format == QLatin1String("text/uri-list") || format.startsWith(QLatin1String("text/")))
                continue;
            record.insert(QStringLiteral("format"), format);
            record.insert(QStringLiteral("bytes"), QString::fromLatin1(mime->data(format).toBase64()));
            break;
        }
        event->acceptProposedAction();
        QFile out(m_receiveTo);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
        out.close();
        say("received");
    }

private:
    QMimeData *makeData() const
    {
        auto *mime = new QMimeData;
        if (const QStringList files = valuesAfter(m_arguments, QStringLiteral("--files")); !files.isEmpty()) {
            QList<QUrl> urls;
            for (const QString &file : files)
                urls.append(QUrl::fromLocalFile(file));
            mime->setUrls(urls);
        } else if (const QStringList text = valuesAfter(m_arguments, QStringLiteral("--text")); !text.isEmpty()) {
            mime->setText(text.first());
        } else if (const QStringList png = valuesAfter(m_arguments, QStringLiteral("--png")); !png.isEmpty()) {
            QFile file(png.first());
            if (file.open(QIODevice::ReadOnly))
                mime->setData(QStringLiteral("image/png"), file.readAll());
        } else if (const QStringList link = valuesAfter(m_arguments, QStringLiteral("--link")); !link.isEmpty()) {
            mime->setUrls({QUrl(link.first())});
            mime->setText(link.first());
        }
        return mime;
    }

    QStringList m_arguments;
    QString m_receiveTo;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Window window(QApplication::arguments());
    window.setWindowTitle(QStringLiteral("Shelf drag fixture"));
    window.resize(220, 140);
    window.move(300, 400);
    window.show();
    QTimer activation;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&activation, &QTimer::timeout, [&] {
        if (!window.isActiveWindow() && waited.elapsed() < 5000)
            return;
        activation.stop();
        say("ready");
    });
    activation.start(20);
    return QApplication::exec();
}
