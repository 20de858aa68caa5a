// The panel window against a camera that answers late: whatever the user
// does while a connect or a capture runs (a profile, a reloaded
// configuration, the settings dialog's OK, closing the panel, the poll) is
// done once the sequence has ended, and the camera's log shows the
// sequence unbroken. Each run is compared with a run of the same sequence
// and the same action one after the other.
#include "CameraTestSupport.h"
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "capture/ui/frmSetup.h"
#include "capture/ui/frmVistalControl.h"
#include "common/ui/AppMessages.h"
#include "measure/CalibrationList.h"
#include "tests/common/AppMessageHooks.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <map>

using namespace pixmira;
using namespace pixmira::test;

namespace {

enum class Phase { Connect, Capture };
enum class Action { Profile, Reload, SettingsOk, Close, Poll };

const char* phaseName(Phase phase)
{
    return phase == Phase::Connect ? "connect" : "capture";
}

const char* actionName(Action action)
{
    switch (action) {
    case Action::Profile:
        return "profile";
    case Action::Reload:
        return "reload";
    case Action::SettingsOk:
        return "settings OK";
    case Action::Close:
        return "close";
    case Action::Poll:
        return "poll";
    }
    return "";
}

std::size_t lineCount(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

struct Outcome {
    std::vector<std::string> commands; // from the start of the sequence on
    int fired = 0;                     // actions made while the sequence ran
    int phaseCommands = 0;             // commands the sequence sent while actions were made
    std::vector<std::string> early;    // effects of an action seen before the sequence ended
    bool done = false;                 // the action's effect is there at the end
};

} // namespace

class UserActionsDuringSequencesTest : public QObject {
    Q_OBJECT

    // Runs `phase` on a camera answering 5 ms late. With `interfere`, the
    // action is made again at every command the camera takes while the
    // sequence runs; without, once after it.
    Outcome run(Phase phase, Action action, bool interfere)
    {
        Outcome outcome;
        CameraRig rig;
        if (!rig.start("VX-E", {"--delay", "5"})) {
            outcome.early.push_back("the camera did not start");
            return outcome;
        }
        TCalibrationList calibrations((rig.folder / "calibrations.xml").string());
        HelpComponent help;
        TfrmTwain main(rig.options.get(), &help, &calibrations);
        TfrmVistalControl panel(*rig.options, rig.folder.path(), false);
        main.SetCameraPanel(&panel);
        TfrmSetup& setup = *panel.setupDialog();
        // No poll but the one under test: none between a sequence and the action.
        panel.panel().PollTimer().setInterval(3600 * 1000);
        auto idle = [&] { return QTest::qWaitFor([&] { return !panel.sequencer().Running(); }, 60000); };

        // What the reload and the settings dialog will change.
        const std::string savedFolder = rig.options->SaveFolder;
        rig.options->SaveFolder = "/reloaded";
        rig.options->Save();
        rig.options->SaveFolder = savedFolder;
        const bool picOnCard = rig.options->PicOnCard;

        if (phase == Phase::Capture) {
            panel.show();
            if (!QTest::qWaitFor([&] { return panel.panel().Connected && !panel.sequencer().Running(); }, 60000)) {
                outcome.early.push_back("no connection");
                return outcome;
            }
            rig.newCommands();
        }
        if (action == Action::SettingsOk) {
            setup.show();
            setup.cbPicOnCard->setChecked(!picOnCard);
        }
        // The poll comes as often as it can; it stops with the sequence so
        // that the log ends where the sequence does.
        if (action == Action::Poll)
            panel.panel().PollTimer().setInterval(1);
        QObject::connect(&panel.sequencer(), &TPanelSequencer::Idle, &panel, [&] {
            if (action == Action::Poll)
                panel.panel().PollTimer().stop();
        });

        auto act = [&] {
            switch (action) {
            case Action::Profile:
                // As a click that got through before the buttons were
                // disabled: the action's own handler.
                emit panel.ProfileActions[0]->triggered(false);
                break;
            case Action::Reload:
                main.handleMessage(QStringLiteral("reload-config"));
                break;
            case Action::SettingsOk:
                if (setup.isVisible())
                    setup.btnOk->click();
                break;
            case Action::Close:
                panel.close();
                break;
            case Action::Poll:
                panel.panel().PollTimer().start();
                break;
            }
        };
        auto effectSeen = [&] {
            switch (action) {
            case Action::Reload:
                return rig.options->SaveFolder == "/reloaded";
            case Action::SettingsOk:
                return rig.options->PicOnCard != picOnCard;
            case Action::Close:
                return panel.isHidden();
            case Action::Profile:
                return rig.options->Profile == 0;
            case Action::Poll:
                return false;
            }
            return false;
        };

        const QString name = QLatin1String(phaseName(phase));
        std::size_t seen = lineCount(rig.commandLogPath());
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (panel.sequencer().Current() != name)
                return;
            if (effectSeen())
                outcome.early.push_back(std::string(actionName(action)) + " during the " + phaseName(phase));
            const std::size_t now = lineCount(rig.commandLogPath());
            if (now == seen)
                return;
            outcome.phaseCommands += static_cast<int>(now - seen);
            seen = now;
            if (interfere) {
                act();
                ++outcome.fired;
            }
        });
        watch.start(1);
        if (phase == Phase::Connect)
            panel.show();
        else
            panel.acCapture2->trigger();
        if (!QTest::qWaitFor([&] { return panel.sequencer().Current() == name; }, 10000)) {
            outcome.early.push_back("the sequence did not start");
            return outcome;
        }
        if (!idle())
            outcome.early.push_back("still running");
        watch.stop();
        if (!interfere && action != Action::Poll) {
            act();
            idle();
        }
        outcome.done = action == Action::Poll || effectSeen();
        outcome.commands = rig.newCommands();
        return outcome;
    }

private slots:
    void init() { setQuestionAnswerForTests(QMessageBox::Yes); }
    void cleanup() { clearQuestionAnswerForTests(); }

    void actionsWaitForTheSequence_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("action");
        for (Phase phase : {Phase::Connect, Phase::Capture})
            for (Action action : {Action::Profile, Action::Reload, Action::SettingsOk, Action::Close, Action::Poll})
                QTest::addRow("%s during %s", actionName(action), phaseName(phase))
                    << static_cast<int>(phase) << static_cast<int>(action);
    }

    void actionsWaitForTheSequence()
    {
        QFETCH(int, phase);
        QFETCH(int, action);
        // The sequence alone, for the actions that send no command of their
        // own; the sequence and then the action for the others.
        const bool sendsCommands =
            action == static_cast<int>(Action::Profile) || action == static_cast<int>(Action::Close);
        static std::map<int, Outcome> sequenceAlone;
        if (!sendsCommands && !sequenceAlone.count(phase))
            sequenceAlone[phase] = run(static_cast<Phase>(phase), Action::Poll, false);
        const Outcome alone =
            sendsCommands ? run(static_cast<Phase>(phase), static_cast<Action>(action), false) : sequenceAlone[phase];
        QVERIFY2(alone.early.empty(), joined(alone.early).c_str());
        const Outcome during = run(static_cast<Phase>(phase), static_cast<Action>(action), true);
        QVERIFY2(during.early.empty(), joined(during.early).c_str());
        // The action met the sequence at many of its steps.
        QVERIFY2(during.fired * 2 >= during.phaseCommands,
                 qPrintable(QStringLiteral("%1 actions for %2 commands").arg(during.fired).arg(during.phaseCommands)));
        QVERIFY(during.phaseCommands > 10);
        QVERIFY(during.done);
        QCOMPARE(QString::fromStdString(joined(during.commands)), QString::fromStdString(joined(alone.commands)));
    }
};

QTEST_MAIN(UserActionsDuringSequencesTest)
#include "UserActionsDuringSequencesTest.moc"
