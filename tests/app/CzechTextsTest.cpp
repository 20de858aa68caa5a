// The Czech interface: every translatable text has its Czech translation,
// and no window, list or message is left showing its English text.
//
// The windows are built twice, in English and after switching to Czech, and
// every text a user sees (titles, labels, buttons, actions, menus, tabs, list
// items, column headers, tool tips, messages) is compared by its place. A text
// that stays the same must be one that reads the same in both languages.

#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "capture/ui/frmProgress.h"
#include "capture/ui/frmSetup.h"
#include "capture/ui/frmVistalControl.h"
#include "common/ui/AppMessages.h"
#include "common/ui/Language.h"
#include "measure/CalibrationList.h"
#include "measure/ui/frmCalibration.h"
#include "tests/capture/CameraTestSupport.h"
#include "tests/common/AppMessageHooks.h"
#include "video/ui/frmGraphConfig.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>

using namespace pixmira;
using pixmira::test::CameraRig;

namespace {

using TextsByPlace = QMap<QString, QString>;

// Where a widget sits: the chain of object names (or class names) up to the
// top-level window, so that the English and the Czech build line up.
QString placeOf(const QObject* object)
{
    QStringList chain;
    for (const QObject* o = object; o; o = o->parent()) {
        QString name = o->objectName();
        if (name.isEmpty()) {
            const QObject* parent = o->parent();
            const int index = parent ? static_cast<int>(parent->children().indexOf(const_cast<QObject*>(o))) : 0;
            name = QLatin1String(o->metaObject()->className()) + QLatin1Char('#') + QString::number(index);
        }
        chain.prepend(name);
    }
    return chain.join(QLatin1Char('/'));
}

void add(TextsByPlace& texts, const QString& place, const QString& text)
{
    if (!text.trimmed().isEmpty())
        texts.insert(place, text);
}

void collectWidget(TextsByPlace& texts, QWidget* widget)
{
    const QString place = placeOf(widget);
    if (widget->isWindow())
        add(texts, place + QStringLiteral(":title"), widget->windowTitle());
    add(texts, place + QStringLiteral(":tip"), widget->toolTip());
    if (auto* label = qobject_cast<QLabel*>(widget))
        add(texts, place + QStringLiteral(":text"), label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        add(texts, place + QStringLiteral(":text"), button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        add(texts, place + QStringLiteral(":title"), group->title());
    if (auto* menu = qobject_cast<QMenu*>(widget))
        add(texts, place + QStringLiteral(":title"), menu->title());
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        for (int i = 0; i < tabs->count(); ++i)
            add(texts, place + QStringLiteral(":tab%1").arg(i), tabs->tabText(i));
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable())
        for (int i = 0; i < combo->count(); ++i)
            add(texts, place + QStringLiteral(":item%1").arg(i), combo->itemText(i));
    if (auto* list = qobject_cast<QListWidget*>(widget))
        for (int i = 0; i < list->count(); ++i)
            add(texts, place + QStringLiteral(":item%1").arg(i), list->item(i)->text());
    if (auto* table = qobject_cast<QTableWidget*>(widget))
        for (int c = 0; c < table->columnCount(); ++c)
            if (auto* header = table->horizontalHeaderItem(c))
                add(texts, place + QStringLiteral(":column%1").arg(c), header->text());
    if (auto* tree = qobject_cast<QTreeWidget*>(widget))
        for (int c = 0; c < tree->columnCount(); ++c)
            add(texts, place + QStringLiteral(":column%1").arg(c), tree->headerItem()->text(c));
}

void collect(TextsByPlace& texts, QWidget* root)
{
    collectWidget(texts, root);
    for (QWidget* widget : root->findChildren<QWidget*>())
        collectWidget(texts, widget);
    for (QAction* action : root->findChildren<QAction*>()) {
        if (action->isSeparator())
            continue;
        add(texts, placeOf(action) + QStringLiteral(":text"), action->text());
        if (action->toolTip() != action->text() &&
            action->toolTip() != QString(action->text()).remove(QLatin1Char('&')))
            add(texts, placeOf(action) + QStringLiteral(":tip"), action->toolTip());
    }
}

// Texts that read the same in Czech: names, units, numbers, file filters the
// program sets in one wording for every language, the white balance names
// (English in every language), the results table (English in every language,
// as its exported files), and words Czech has borrowed ("Text", "Metadata").
bool readsTheSameInCzech(const QString& text)
{
    static const QRegularExpression noWords(QStringLiteral("^[^A-Za-z]*$|^[^A-Za-z]*[A-Za-z][^A-Za-z]*$"));
    if (noWords.match(text).hasMatch())
        return true;
    static const QStringList same = {
        QStringLiteral("Pixmira PRO"),
        QStringLiteral("Ok"),
        QStringLiteral("&Ok"),
        QStringLiteral("OK"),
        QStringLiteral("&OK"),
        QStringLiteral("Text"),
        QStringLiteral("Metadata"),
        QStringLiteral("Auto"),
        QStringLiteral("Auto "),
        QStringLiteral("Makro"),
        QStringLiteral("Zoom"),
        QStringLiteral("Standard"),
        QStringLiteral("Tag 10"),
        QStringLiteral("Number"),
        QStringLiteral("Value"),
        QStringLiteral("Units"),
        QStringLiteral("Description"),
        QStringLiteral("Number of measurements"),
        QStringLiteral("Average value"),
        QStringLiteral("Deviation"),
        QStringLiteral("Daylight"),
        QStringLiteral("Cloudy"),
        QStringLiteral("Tungsten"),
        QStringLiteral("Fluorescent"),
        QStringLiteral("Fluorescent H"),
        QStringLiteral("Custom"),
        QStringLiteral("Flash"),
        QStringLiteral("Preset"),
        QStringLiteral("Shade"),
        QStringLiteral("Wren Analog Video"),
        QStringLiteral("Moduly"),
        QStringLiteral("Rizo Vaver"),
        QStringLiteral("mm"),
        QStringLiteral("\u00b5m/P"),
        QStringLiteral("S-Video"),
        QStringLiteral("UHQ"),
        QStringLiteral("HQ"),
        QStringLiteral("NQ1"),
        QStringLiteral("NQ2"),
        QStringLiteral("TIFF"),
    };
    if (same.contains(text))
        return true;
    static const QRegularExpression named(
        QStringLiteral("^(Vistal |VX-|VISTAL |Soubor JPEG|Soubor TIFF|Arial|DejaVu|Liberation|Build: |<a href=|ISO |EV "
                       "|F ?\\d|1/\\d|\\d)"));
    return named.match(text).hasMatch();
}

// Answers every message box that opens with its default button and keeps
// its text (the measuring windows show real boxes).
class BoxAnswerer : public QObject {
public:
    QStringList texts;
    BoxAnswerer()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    texts.append(box->text());
                    box->done(QMessageBox::Cancel);
                }
            }
        });
        timer_.start(20);
    }

private:
    QTimer timer_;
};

} // namespace

class CzechTextsTest : public QObject {
    Q_OBJECT

    // Builds the program's windows and provokes its messages; returns every
    // text by its place.
    TextsByPlace walkTheProgram()
    {
        TextsByPlace texts;
        CameraRig rig;
        // With its analogue video: the live-image tab and the device's
        // dialogs are part of the walk.
        if (!rig.start("VX-E", {}, true))
            return texts;
        TCalibrationList calibrations((rig.folder / "calibrations.xml").string());
        HelpComponent help;
        TfrmTwain main(rig.options.get(), &help, &calibrations);
        TfrmVistalControl panel(*rig.options, rig.folder.path(), false);
        main.SetCameraPanel(&panel);
        main.show();
        // Camera sequences run on their own thread: each step waits for the
        // panel to be at rest.
        auto idle = [&] { return QTest::qWaitFor([&] { return !panel.sequencer().Running(); }, 20000); };
        if (!QTest::qWaitFor([&] { return panel.isVisible() && idle() && panel.panel().Connected; }, 20000))
            return texts;
        QTest::qWait(200);
        add(texts, QStringLiteral("main window title"), main.windowTitle());
        collect(texts, &main);
        collect(texts, &panel);
        panel.btnSetup->click();
        idle();
        collect(texts, panel.setupDialog());
        // The advanced settings with the device's own dialogs listed.
        panel.graphConfigDialog()->show();
        collect(texts, panel.graphConfigDialog());
        panel.graphConfigDialog()->hide();
        panel.setupDialog()->btnCancel->click();
        collect(texts, panel.progressWindow());

        // The questions and messages, answered Cancel.
        setQuestionAnswerForTests(QMessageBox::Cancel);
        takeAppMessagesForTests();
        int message = 0;
        auto keep = [&](const QString& what) { add(texts, QStringLiteral("message%1").arg(message++), what); };
        panel.btnErase->click();
        idle();
        keep(lastMessageTextForTests());
        main.AcceptCapturedPicture(Bitmap24(8, 8), QStringLiteral("PICT0001.JPG"), nullptr);
        main.acFileExit->trigger();
        keep(lastMessageTextForTests());
        main.RestoreOriginal(true);
        keep(lastMessageTextForTests());
        rig.camera->kill();
        panel.btnLCD->click();
        idle();
        for (const QString& shown : takeAppMessagesForTests())
            keep(shown);
        clearQuestionAnswerForTests();

        BoxAnswerer boxes;
        main.frmCalibration->btnSave->click();
        QTest::qWait(100);
        for (const QString& shown : boxes.texts)
            keep(shown);
        return texts;
    }

private slots:
    // Every text marked for translation, as lupdate finds it in the sources
    // today, has a Czech translation in the tables the program is built with.
    void everyMarkedTextHasItsCzechTranslation()
    {
        const QString lupdate = QStringLiteral(PIXMIRA_LUPDATE);
        if (!QFile::exists(lupdate))
            QSKIP("lupdate is not installed");
        const QString source = QStringLiteral(PIXMIRA_SOURCE_DIR);
        const QStringList tables = {
            QStringLiteral("app:app/i18n/app_cs.ts"),
            QStringLiteral("capture:capture/i18n/capture_cs.ts"),
            QStringLiteral("common/ui:common/ui/i18n/common_cs.ts"),
            QStringLiteral("imaging/codec/ui:imaging/codec/ui/i18n/codec_cs.ts"),
            QStringLiteral("imaging/ui:imaging/ui/i18n/imaging_cs.ts"),
            QStringLiteral("measure:measure/i18n/measure_cs.ts"),
            QStringLiteral("print:print/i18n/print_cs.ts"),
            QStringLiteral("setup:setup/i18n/setup_cs.ts"),
            QStringLiteral("video:video/i18n/video_cs.ts"),
        };
        QTemporaryDir scratch;
        QStringList untranslated;
        for (const QString& table : tables) {
            const QString folder = table.section(QLatin1Char(':'), 0, 0);
            const QString file = table.section(QLatin1Char(':'), 1);
            const QString copy = scratch.filePath(QFileInfo(file).fileName());
            QFile::remove(copy);
            QVERIFY(QFile::copy(source + QLatin1Char('/') + file, copy));
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            QProcess run;
            run.setWorkingDirectory(source);
            run.start(lupdate, {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                                QStringLiteral("-no-obsolete"), QStringLiteral("-I"), source, folder,
                                QStringLiteral("-ts"), copy});
            QVERIFY(run.waitForFinished(120000));
            QCOMPARE(run.exitCode(), 0);
            QFile updated(copy);
            QVERIFY(updated.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&updated);
            QString context, text;
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("name"))
                    context = xml.readElementText();
                else if (xml.name() == QLatin1String("source"))
                    text = xml.readElementText();
                else if (xml.name() == QLatin1String("translation") &&
                         xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished"))
                    untranslated << file + QStringLiteral(": ") + context + QStringLiteral(": ") + text;
            }
        }
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
    }

    void noEnglishIsLeftInCzech()
    {
        const TextsByPlace english = walkTheProgram();
        QVERIFY(english.size() > 150);
        // The erase, exit, restore and disconnection messages, and the
        // calibration dialog's refusal.
        QVERIFY2(english.contains(QStringLiteral("message4")), qPrintable(english.value(QStringLiteral("message3"))));
        const auto translators = switchLanguage(*QCoreApplication::instance(), QStringLiteral("cs"));
        QVERIFY(translators.size() >= 8);
        const TextsByPlace czech = walkTheProgram();
        QStringList left;
        for (auto it = english.begin(); it != english.end(); ++it) {
            const QString shown = czech.value(it.key());
            if (shown == it.value() && !readsTheSameInCzech(shown))
                left << it.key() + QStringLiteral(": ") + shown;
        }
        for (const QString& text : left)
            qWarning("left in English: %s", qPrintable(text));
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 texts are left in English").arg(left.size())));
        QCOMPARE(czech.value(QStringLiteral("main window title")).section(QStringLiteral(" - "), 0, 1),
                 QStringLiteral("Pixmira PRO - Snímání a úprava obrázku"));
        for (const auto& translator : translators)
            QCoreApplication::removeTranslator(translator.get());
    }
};

QTEST_MAIN(CzechTextsTest)
#include "CzechTextsTest.moc"
