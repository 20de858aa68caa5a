// The drawing tool bar's font list: it shows the family a font resolves to
// before it has read the system's families, reads them when opened without
// reporting a choice or losing the text shown, and a typed family is the
// font it gives.
#include "app/ui/FontList.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using pixmira::FontList;

class FontListTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheChosenFamilyAndReadsTheRestWhenOpened()
    {
        FontList list;
        const QFont wanted(QStringLiteral("Arial"));
        list.setCurrentFont(wanted);
        QVERIFY(!list.familiesLoaded());
        QCOMPARE(list.count(), 0);
        const QString shown = QFontInfo(wanted).family();
        QCOMPARE(list.currentText(), shown);
        QCOMPARE(QFontInfo(list.currentFont()).family(), shown);

        QSignalSpy activated(&list, &QComboBox::activated);
        QSignalSpy changed(&list, &QComboBox::currentTextChanged);
        list.show();
        list.showPopup();
        list.hidePopup();
        QVERIFY(list.familiesLoaded());
        QVERIFY(list.count() > 0);
        QVERIFY(list.findText(shown) >= 0);
        QCOMPARE(list.currentText(), shown);
        QCOMPARE(activated.count(), 0);
        QCOMPARE(changed.count(), 0);
        const int families = list.count();
        list.loadFamilies();
        QCOMPARE(list.count(), families); // read once

        // A family typed by the user.
        const QString other = list.itemText(list.count() - 1);
        list.lineEdit()->setText(other);
        QCOMPARE(list.currentFont().family(), other);
    }
};

QTEST_MAIN(FontListTest)
#include "FontListTest.moc"
