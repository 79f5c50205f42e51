/*
 * Assembles the application's style sheet from resource files, applies it again when the
 * application palette changes, and offers two overlay effects and a notification call. styleSheet
 * joins style.css and common.css, dark.css under a dark palette, and one platform sheet. appSetup
 * applies that text and installs a single PaletteWatch filter on the application, which reapplies
 * the sheet on each palette change. fadeInWidget and flashInWidget each lay a self-deleting
 * overlay child over a widget.
 */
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

// A missing or unreadable resource contributes an empty string, so the joined sheet still builds.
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
        // The tint never takes clicks from the widget it covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Covers the widget's rectangle as it is now; a later resize of the widget is not
        // followed.
        setGeometry(over->rect());
        color = over->palette().color(QPalette::Highlight);
        auto *animation = new QVariantAnimation(this);
        // Opacity falls from 0.35 to zero over 400 ms, with a repaint at each step.
        animation->setStartValue(0.35);
        animation->setEndValue(0.0);
        animation->setDuration(400);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            opacity = value.toReal();
            update();
        });
        // Deletes itself once the fade ends, so no caller has to keep a pointer to it.
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        show();
        // Raised above the widget's other children, which would otherwise paint over it.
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
    // Matches the start value, so a paint that comes before the first animation step shows the
    // full tint.
    qreal opacity = 0.35;
};

// The desktop switched between light and dark: the colours of the sheets
// differ, and palette(...) colours are resolved when a widget is polished,
// so the sheets are applied again, which polishes every widget.
class PaletteWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The flag keeps a palette change that arrives while the sheet is being applied from
        // applying it once more.
        if (watched == parent() && event->type() == QEvent::ApplicationPaletteChange && !applying) {
            applying = true;
            static_cast<QApplication *>(parent())->setStyleSheet(Extra::styleSheet());
            applying = false;
        }
        // Returns false so the event still reaches the application.
        return false;
    }

private:
    bool applying = false;
};

} // namespace

bool Extra::isDarkPalette()
{
    const QPalette palette = QApplication::palette();
    // Dark when either the base or the window colour lies below mid lightness on the 0..255 scale:
    // a base of lightness 40 counts even under a light window.
    return palette.color(QPalette::Base).lightness() < 128 ||
           palette.color(QPalette::Window).lightness() < 128;
}

QString Extra::styleSheet()
{
    // Runs before any ':/' path is read.
    IconUtils::initResources();
    QString text = readStyleSheet(QStringLiteral(":/style.css")) +
                   readStyleSheet(QStringLiteral(":/common.css"));
    // Colours a light palette's text takes that would fade on a dark one.
    if (isDarkPalette())
        text += readStyleSheet(QStringLiteral(":/dark.css"));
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
    const QString watchName = QStringLiteral("paletteWatch");
    // A second call finds the watch by its name and installs nothing, so there is only ever one
    // filter.
    if (!app->findChild<QObject *>(watchName, Qt::FindDirectChildrenOnly)) {
        auto *watch = new PaletteWatch(app);
        watch->setObjectName(watchName);
        app->installEventFilter(watch);
    }
}

void Extra::fadeInWidget(QWidget *from, QWidget *to)
{
    // Nothing happens for a null widget, a hidden target, or a target of empty size.
    if (!from || !to || !to->isVisible() || to->size().isEmpty())
        return;
    // "from" is grabbed now, before the caller changes the view; the Fader becomes a child of
    // "to".
    auto *fader = new Fader(to, from->grab());
    fader->start();
}

void Extra::flashInWidget(QWidget *widget)
{
    // The Flash has the widget as its parent and deletes itself; a hidden widget gets nothing.
    if (widget && widget->isVisible())
        new Flash(widget);
}

void Extra::notify(const QString &title, const QString &text, const QString &id)
{
    DesktopNotifier::instance()->notify(title, text, id);
}
