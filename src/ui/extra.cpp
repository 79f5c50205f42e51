#include "ui/extra.h"

#include "platform/desktopnotifier.h"
#include "ui/fader.h"
#include "ui/iconutils.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QVariantAnimation>
#include <QWidget>

namespace {

QString readStyleSheet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A tint that lies over the widget and fades, then goes.
class Flash : public QWidget
{
public:
    explicit Flash(QWidget *over)
        : QWidget(over)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(over->rect());
        color = over->palette().color(QPalette::Highlight);
        auto *animation = new QVariantAnimation(this);
        animation->setStartValue(0.35);
        animation->setEndValue(0.0);
        animation->setDuration(400);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            opacity = value.toReal();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        show();
        raise();
        animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(opacity);
        painter.fillRect(rect(), color);
    }

private:
    QColor color;
    qreal opacity = 0.35;
};

} // namespace

QString Extra::styleSheet()
{
    IconUtils::initResources();
    QString text = readStyleSheet(QStringLiteral(":/style.css")) +
                   readStyleSheet(QStringLiteral(":/common.css"));
#if defined(Q_OS_MACOS)
    text += readStyleSheet(QStringLiteral(":/mac.css"));
#elif defined(Q_OS_WIN)
    text += readStyleSheet(QStringLiteral(":/win.css"));
#else
    text += readStyleSheet(QStringLiteral(":/ubuntu.css"));
#endif
    return text;
}

void Extra::appSetup(QApplication *app)
{
    app->setStyleSheet(styleSheet());
}

void Extra::fadeInWidget(QWidget *from, QWidget *to)
{
    if (!from || !to || !to->isVisible() || to->size().isEmpty())
        return;
    auto *fader = new Fader(to, from->grab());
    fader->start();
}

void Extra::flashInWidget(QWidget *widget)
{
    if (widget && widget->isVisible())
        new Flash(widget);
}

void Extra::notify(const QString &title, const QString &text, const QString &id)
{
    DesktopNotifier::instance()->notify(title, text, id);
}
