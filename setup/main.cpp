// pixmira-setup: the set-up wizard that the program starts when it finds no
// config.xml in its data folder.
//
//   pixmira-setup                 the wizard
//   pixmira-setup PM              the wizard, started from the running program's
//                                 settings dialog: at the end the program is
//                                 asked to reload its options
//   pixmira-setup --defaults [--force]
//                                 writes a default config.xml without asking
//                                 (an existing one only with --force)
//   --lang cs                     Czech texts
#include "common/ui/Language.h"
#include "config/AppPaths.h"
#include "setup/SetupActions.h"
#include "setup/ui/SetupWizard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The caller picks the stream: stdout when the text was asked for, stderr after a wrong command
// line, so that redirected output stays free of error text.
void printUsage(FILE* out)
{
    std::fputs("Usage: pixmira-setup [PM] [--lang LANG]\n"
               "       pixmira-setup --defaults [--force]\n"
               "Writes config.xml in the data folder ($PIXMIRA_HOME, else $XDG_CONFIG_HOME/pixmira).\n"
               "\n"
               "  PM                 started by the running program: it reloads its options\n"
               "                     at the end\n"
               "  --lang LANG        the language of the texts: en or cs (default: the one\n"
               "                     chosen in the wizard, else the desktop's)\n"
               "  --defaults         write a default config.xml without a window\n"
               "  --force            with --defaults: replace an existing config.xml\n"
               "  -h, --help         this text\n"
               "  --version          the program's version\n",
               out);
}

// Returns the exit code of the process: 0 when the file was written or was already there, 1 when
// writing failed. A script can therefore run --defaults repeatedly without treating an existing
// config.xml as an error.
int writeDefaults(bool force)
{
    const std::filesystem::path folder = pixmira::dataFolder();
    try {
        const auto result = pixmira::writeDefaultConfig(folder, force);
        if (result == pixmira::DefaultConfigResult::AlreadyPresent) {
            std::printf("%s exists and was left unchanged (--force resets its options)\n",
                        (folder / "config.xml").c_str());
            return 0;
        }
        std::printf("Wrote %s\n", (folder / "config.xml").c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pixmira-setup: %s\n", error.what());
        return 1;
    }
}

} // namespace

// Parses the arguments, then takes one of two paths: --defaults writes the file and returns before
// any Qt application object exists, otherwise the wizard runs in the event loop. Exit code 2
// stands for a wrong command line. --help and --version return at once, so arguments after them
// are not checked.
int main(int argc, char** argv)
{
    bool defaults = false;
    bool force = false;
    bool startedByProgram = false;
    std::string language;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--defaults") {
            defaults = true;
        } else if (arg == "--force") {
            // Only noted here and checked against --defaults after the loop, so the two options
            // may come in either order.
            force = true;
        } else if (arg == "PM") {
            startedByProgram = true;
        } else if (arg == "--lang" || arg.starts_with("--lang=")) {
            // Accepts both spellings: "--lang cs" takes the next argument and steps i past it,
            // while "--lang=cs" drops the 7 characters of "--lang=" and leaves "cs". When the
            // option is repeated, the last one counts.
            if (arg == "--lang" && i + 1 < argc)
                language = argv[++i];
            else if (arg != "--lang")
                language = arg.substr(7);
            // Reached with an empty text when --lang is the last argument, when nothing follows
            // the equals sign, or when the next argument is itself empty.
            if (language.empty()) {
                std::fputs("pixmira-setup: --lang needs a language (en or cs)\nTry 'pixmira-setup --help'.\n", stderr);
                return 2;
            }
        } else if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("pixmira-setup %s\n", PIXMIRA_VERSION);
            return 0;
        } else {
            // The comparison is case-sensitive, so "pm" is reported as an unexpected argument, and
            // a leading dash makes it an unknown option instead.
            std::fprintf(stderr, "pixmira-setup: %s \"%s\"\n",
                         arg.starts_with('-') ? "unknown option" : "unexpected argument", argv[i]);
            printUsage(stderr);
            return 2;
        }
    }
    if (force && !defaults) {
        std::fputs("pixmira-setup: \"--force\" goes with --defaults\n", stderr);
        printUsage(stderr);
        return 2;
    }
    // Without a window: needs no display.
    if (defaults)
        return writeDefaults(force);

    QApplication app(argc, argv);
    QApplication::setApplicationName("pixmira-setup");
    // --lang, else the language chosen before, else the desktop's.
    const auto translators = pixmira::switchLanguage(
        app, pixmira::chooseLanguage(QString::fromStdString(language),
                                     QString::fromStdString(pixmira::readLanguageSetting(pixmira::configFilePath())),
                                     pixmira::desktopLanguage()));

    // The program is expected beside this executable. Only the path is built here; the wizard
    // itself tests whether it can be run.
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath("pixmira");
    // Built after the language is switched, because the pages fetch their texts with tr() once, in
    // their constructors. Being declared after app, the wizard is also destroyed before it, as Qt
    // requires of widgets.
    pixmira::TfrmSetupWizard wizard(pixmira::dataFolder(), startedByProgram, program);
    wizard.show();
    return app.exec();
}
