// The program's named icons are read when first drawn: what they draw, at
// every size, look and pixel ratio, is what the icon read at once draws.
#include "common/ui/Icons.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace pixmira;

namespace {

// The icon as it was made before it was deferred: the desktop theme's icon of
// the freedesktop name where there is one, else our file.
QIcon readAtOnce(const QString& name, const QString& themeName)
{
    const QIcon own(QStringLiteral(":/pixmira/icons/%1.svg").arg(name));
    return themeName.isEmpty() ? own : QIcon::fromTheme(themeName, own);
}

QImage painted(const QIcon& icon, QSize size, QIcon::Mode mode)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode);
    return image;
}

} // namespace

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void drawsWhatTheIconReadAtOnceDraws_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("themeName");
        QTest::newRow("own file only") << "measure"
                                       << "";
        QTest::newRow("theme name first") << "open"
                                          << "document-open";
        QTest::newRow("another own file") << "crop"
                                          << "";
    }
    void drawsWhatTheIconReadAtOnceDraws()
    {
        QFETCH(QString, name);
        QFETCH(QString, themeName);
        const QIcon deferred = appIcon(name);
        const QIcon expected = readAtOnce(name, themeName);
        QVERIFY(!deferred.isNull());
        for (const int side : {16, 24, 48})
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
                const QSize size(side, side);
                const QByteArray where = QByteArray::number(side) + " mode " + QByteArray::number(int(mode));
                QCOMPARE(deferred.actualSize(size, mode), expected.actualSize(size, mode));
                const QPixmap got = deferred.pixmap(size, mode);
                QVERIFY2(!got.isNull(), where);
                QVERIFY2(got.toImage() == expected.pixmap(size, mode).toImage(), where);
                QVERIFY2(painted(deferred, size, mode) == painted(expected, size, mode), where);
                // A screen with two device pixels per pixel.
                const QPixmap sharp = deferred.pixmap(size, 2.0, mode);
                QCOMPARE(sharp.size(), size * 2);
                QCOMPARE(sharp.devicePixelRatio(), 2.0);
                QVERIFY2(sharp.toImage() == expected.pixmap(size, 2.0, mode).toImage(), where);
            }
        QCOMPARE(deferred.availableSizes(), expected.availableSizes());
    }

    void anUnknownNameIsASquareNotANullIcon()
    {
        const QIcon icon = appIcon(QStringLiteral("no-such-icon"));
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(24, 24).toImage();
        QVERIFY(image.pixelColor(4, 12).alpha() > 0); // the square's left side
    }

    void copiesDrawAlikeBeforeAndAfterTheFirstDraw()
    {
        const QIcon first = appIcon(QStringLiteral("save"));
        const QIcon early = first; // shares the engine, not yet read
        const QImage drawn = first.pixmap(24, 24).toImage();
        QIcon late = first;
        late.detach();
        QVERIFY(early.pixmap(24, 24).toImage() == drawn);
        QVERIFY(late.pixmap(24, 24).toImage() == drawn);
    }
};

QTEST_MAIN(IconsTest)
#include "IconsTest.moc"
