#include "common/ui/Icons.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace pixmira {

namespace {

const QColor kInk(45, 55, 72);

// The icons' names in the freedesktop icon naming rules, where a desktop
// theme has one: the user's theme then gives the tool bars its look.
const QHash<QString, QString>& themeNames()
{
    static const QHash<QString, QString> names = {
        {"open", "document-open"},
        {"save", "document-save"},
        {"print", "document-print"},
        {"preview", "document-print-preview"},
        {"info", "dialog-information"},
        {"undo", "edit-undo"},
        {"copy", "edit-copy"},
        {"paste", "edit-paste"},
        {"selectall", "edit-select-all"},
        {"erase", "edit-delete"},
        {"clear", "edit-clear"},
        {"flip", "object-flip-vertical"},
        {"mirror", "object-flip-horizontal"},
        {"rotateleft", "object-rotate-left"},
        {"rotateright", "object-rotate-right"},
        {"zoomin", "zoom-in"},
        {"zoomout", "zoom-out"},
        {"zoomall", "zoom-fit-best"},
        {"zoomactual", "zoom-original"},
        {"refresh", "view-refresh"},
        {"fullscreen", "view-fullscreen"},
        {"camera", "camera-photo"},
        {"help", "help-contents"},
        {"exit", "application-exit"},
        {"close", "window-close"},
    };
    return names;
}

QPen inkPen(qreal width, const QColor& colour = kInk)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// `base` at the full size, then `paint` on a 24 x 24 grid over it.
QPixmap paintIcon(int size, const QIcon& base, const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    if (!base.isNull())
        p.drawPixmap(0, 0, base.pixmap(size, size));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 24.0, size / 24.0);
    paint(p);
    return pixmap;
}

// The icons that show a colour or a number the user chose: drawn when a size
// of them is first needed. Disabled and selected looks are the style's, as
// for an icon made of pixmaps.
class PaintedIconEngine : public QIconEngine {
public:
    PaintedIconEngine(QIcon base, std::function<void(QPainter&)> paint)
        : base_(std::move(base)), paint_(std::move(paint))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = scaledPixmap(rect.size(), mode, state, ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const int side = std::max(1, static_cast<int>(std::lround(std::min(size.width(), size.height()) * scale)));
        const auto key = std::make_pair(side, mode);
        if (const auto it = cache_.find(key); it != cache_.end())
            return it->second;
        QPixmap result = paintIcon(side, base_, paint_);
        if (mode != QIcon::Normal && mode != QIcon::Active) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            if (const QStyle* style = QApplication::style())
                result = style->generatedIconPixmap(mode, result, &option);
        }
        result.setDevicePixelRatio(scale);
        cache_.emplace(key, result);
        return result;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    QIconEngine* clone() const override { return new PaintedIconEngine(base_, paint_); }
    QString key() const override { return QStringLiteral("pixmira-painted"); }

private:
    QIcon base_;
    std::function<void(QPainter&)> paint_;
    std::map<std::pair<int, QIcon::Mode>, QPixmap> cache_;
};

QIcon iconFrom(QIcon base, std::function<void(QPainter&)> paint)
{
    return QIcon(new PaintedIconEngine(std::move(base), std::move(paint)));
}

// The icon of `name` from the theme, or from our file.
QIcon loadNamedIcon(const QString& name, const QString& file)
{
    const QIcon own(file);
    const auto theme = themeNames().constFind(name);
    return theme == themeNames().cend() ? own : QIcon::fromTheme(*theme, own);
}

// One of our named icons, looked up in the theme and read from its SVG file
// when it is first drawn or measured. Made at start, most of the icons sit in
// menus nobody has opened yet, and the look-up and parse of all of them cost
// more than making the main window.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QString name, QString file) : name_(std::move(name)), file_(std::move(file)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // The sizes the engine is asked for are in device pixels already.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // The file exists (namedIcon checked it): asking need not read it.
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("pixmira-deferred"); }

private:
    const QIcon& icon()
    {
        if (!loaded_) {
            loaded_ = true;
            icon_ = loadNamedIcon(name_, file_);
        }
        return icon_;
    }

    QString name_;
    QString file_;
    bool loaded_ = false;
    QIcon icon_;
};

// The icon of `name`; a null icon for an unknown name.
QIcon namedIcon(const QString& name)
{
    QString file = QStringLiteral(":/pixmira/icons/%1.svg").arg(name);
    if (!QFile::exists(file))
        return {};
    return QIcon(new DeferredIconEngine(name, std::move(file)));
}

} // namespace

QIcon appIcon(const QString& name)
{
    QIcon icon = namedIcon(name);
    if (icon.isNull())
        return iconFrom({}, [](QPainter& p) { p.drawRect(QRectF(4, 4, 16, 16)); });
    return icon;
}

QIcon drawColourIcon(const QColor& colour, int lineWidth)
{
    return iconFrom({}, [colour, lineWidth](QPainter& p) {
        p.setPen(inkPen(1.2));
        p.setBrush(colour);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        const QRectF box(6, 13, 18, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawRoundedRect(box.adjusted(box.width() - (lineWidth >= 10 ? 13 : 8), 0, 0, 0), 2, 2);
        p.setPen(kInk);
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(lineWidth));
    });
}

QIcon colourBadgeIcon(const QString& name, const QColor& colour)
{
    return iconFrom(namedIcon(name), [colour](QPainter& p) {
        p.setPen(inkPen(1.2));
        p.setBrush(colour);
        p.drawRect(QRectF(12.5, 12.5, 10, 10));
    });
}

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/pixmira/pixmira.svg"));
}

} // namespace pixmira
