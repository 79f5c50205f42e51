/*
 * Loads interface icons from the desktop theme, or from bundled resources whose variant follows a
 * reference colour's brightness, and builds pixmaps and tinted or grey copies of them. The icon
 * size list is shared state that fromResources and tintedIcon read. Each resource reader calls
 * initResources first, so the resource data is registered before any ":/" path is opened. Actions
 * given an icon through setIcon are tracked and get their icon again when the application palette
 * changes.
 */
#include "ui/iconutils.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QPointer>

namespace {

// Icons already built keep the sizes they were made with; setSizes only affects later ones.
QVector<int> &sizes()
{
    static QVector<int> list{16, 24};
    return list;
}

// Example: ("dark", 16, "close", "_active") gives ":/icons/dark/16/close_active.png".
QString resourcePath(const QString &variant, int size, const QString &name, const char *state)
{
    return QStringLiteral(":/icons/%1/%2/%3%4.png")
        .arg(variant)
        .arg(size)
        .arg(name, QLatin1String(state));
}

QString atTwoX(const QString &path)
{
    QString result = path;
    result.insert(result.size() - 4, QLatin1String("@2x"));
    return result;
}

QColor orDefault(const QColor &reference)
{
    // An invalid colour, the default argument, falls back to the palette's window text colour.
    return reference.isValid() ? reference : QApplication::palette().color(QPalette::WindowText);
}

// Gives the tracked actions their icons again when the palette changes.
class IconRefresher : public QObject
{
public:
    static IconRefresher &instance()
    {
        static IconRefresher refresher;
        return refresher;
    }

    void track(QAction *action)
    {
        // A QPointer to a deleted action reads as null; dropping those keeps the list from filling
        // with dead entries.
        actions.removeAll(nullptr);
        if (!actions.contains(action))
            actions.append(action);
        // Installed once, and only once an application object exists; a call made before that
        // leaves the filter to a later call.
        if (!installed && QCoreApplication::instance()) {
            QCoreApplication::instance()->installEventFilter(this);
            installed = true;
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The name stored in "iconName" by setIcon picks the icon again, so the picture variant
        // follows the new window text colour.
        if (watched == QCoreApplication::instance() &&
            event->type() == QEvent::ApplicationPaletteChange) {
            for (const QPointer<QAction> &action : qAsConst(actions)) {
                if (action)
                    action->setIcon(IconUtils::icon(action->property("iconName").toString()));
            }
        }
        // Returning false lets the palette change go on to the application and to other filters.
        return false;
    }

private:
    QVector<QPointer<QAction>> actions;
    bool installed = false;
};

} // namespace

// The resources live in the window's static library, which only brings its
// resource object into a program that references it. Outside any namespace:
// the macro declares the resource function where it stands.
static void initUiResources()
{
    // The static initialiser runs the registration once per process, however many readers call it.
    static const bool done = [] {
        Q_INIT_RESOURCE(ui);
        return true;
    }();
    Q_UNUSED(done)
}

void IconUtils::initResources()
{
    initUiResources();
}

void IconUtils::setSizes(const QVector<int> &list)
{
    sizes() = list;
}

QVector<int> IconUtils::getSizes()
{
    return sizes();
}

QString IconUtils::variantFor(const QColor &reference)
{
    // Example: black has value 0 and gets "dark" pictures; white has value 255 and gets "light".
    return reference.toHsv().value() < 129 ? QStringLiteral("dark") : QStringLiteral("light");
}

QIcon IconUtils::icon(const QString &name, const QColor &reference)
{
    // A theme icon wins; the reference colour only matters for the resource fallback.
    QIcon themed = QIcon::fromTheme(name);
    if (themed.isNull())
        themed = QIcon::fromTheme(name + QLatin1String("-symbolic"));
    if (!themed.isNull())
        return themed;
    return fromResources(name, reference);
}

QIcon IconUtils::fromResources(const QString &name, const QColor &reference)
{
    initResources();
    struct State
    {
        const char *suffix;
        QIcon::Mode mode;
        QIcon::State state;
    };
    // A plain action is in the Off state: the normal pictures are the Off
    // ones, and "_checked" shows only while a checkable action is on.
    static const State states[] = {
        {"", QIcon::Normal, QIcon::Off},
        {"_active", QIcon::Active, QIcon::Off},
        {"_selected", QIcon::Selected, QIcon::Off},
        {"_disabled", QIcon::Disabled, QIcon::Off},
        {"_checked", QIcon::Normal, QIcon::On},
    };
    const QString variant = variantFor(orDefault(reference));
    QIcon result;
    // Missing state files are skipped, so the icon holds only the states drawn; with no file of
    // that name the result is an empty QIcon.
    for (int size : qAsConst(sizes())) {
        for (const State &state : states) {
            const QString path = resourcePath(variant, size, name, state.suffix);
            if (!QFile::exists(path))
                continue;
            result.addFile(path, QSize(size, size), state.mode, state.state);
            const QString large = atTwoX(path);
            if (QFile::exists(large))
                result.addFile(large, QSize(size * 2, size * 2), state.mode, state.state);
        }
    }
    return result;
}

void IconUtils::setIcon(QAction *action, const QString &name)
{
    action->setProperty("iconName", name);
    action->setIcon(icon(name));
    IconRefresher::instance().track(action);
}

QPixmap IconUtils::pixmap(const QString &name, qreal devicePixelRatio)
{
    initResources();
    const QString path = QStringLiteral(":/images/") + name;
    // At ratio 1 or below, or when no @2x image exists, the plain image is returned at ratio 1.
    if (devicePixelRatio > 1.0) {
        const QString large = atTwoX(path);
        QPixmap pixmap(large);
        if (!pixmap.isNull()) {
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    return QPixmap(path);
}

QPixmap IconUtils::iconPixmap(const QString &name,
                              int size,
                              const QColor &reference,
                              qreal devicePixelRatio)
{
    initResources();
    const QString path = resourcePath(variantFor(orDefault(reference)), size, name, "");
    if (devicePixelRatio > 1.0) {
        QPixmap pixmap(atTwoX(path));
        if (!pixmap.isNull()) {
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    return QPixmap(path);
}

void IconUtils::tint(QPixmap &pixmap, const QColor &color)
{
    if (pixmap.isNull())
        return;
    QPainter painter(&pixmap);
    // SourceIn keeps each pixel's alpha and replaces its colour, so transparent pixels stay
    // transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), pixmap.size()), color);
}

QPixmap IconUtils::tinted(const QPixmap &pixmap, const QColor &color)
{
    QPixmap result = pixmap.copy();
    // copy() keeps the pixels but a painter needs a pixmap with an alpha channel.
    if (!result.hasAlphaChannel()) {
        QPixmap withAlpha(result.size());
        withAlpha.fill(Qt::transparent);
        QPainter painter(&withAlpha);
        painter.drawPixmap(0, 0, result);
        painter.end();
        result = withAlpha;
    }
    // A pixmap redrawn to gain alpha starts at ratio 1; setting the source's ratio back keeps its
    // logical size.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    tint(result, color);
    return result;
}

QIcon IconUtils::tintedIcon(const QString &name, const QColor &color)
{
    initResources();
    QIcon result;
    // The dark pictures: the colour replaces them, only their shape counts.
    const QString variant = QStringLiteral("dark");
    for (int size : qAsConst(sizes())) {
        for (const QString &path : {resourcePath(variant, size, name, ""),
                                    atTwoX(resourcePath(variant, size, name, ""))}) {
            QPixmap source(path);
            if (source.isNull())
                continue;
            // Without a given size each pixmap is entered at its own size, so the @2x picture
            // serves at twice the size.
            result.addPixmap(tinted(source, color));
        }
    }
    return result;
}

QImage IconUtils::grayscaled(const QImage &image)
{
    // ARGB32 stores one QRgb per pixel, which lets each scan line be read as a QRgb array; the
    // alpha of each pixel is kept.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return result;
}

QIcon IconUtils::appIcon()
{
    initResources();
    QIcon result;
    // A fixed list of sizes, independent of the configured icon sizes.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        result.addFile(QStringLiteral(":/images/sorvanel-%1.png").arg(size), QSize(size, size));
    return result;
}
