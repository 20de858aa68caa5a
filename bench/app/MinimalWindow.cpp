// The floor for start-up: a Qt Widgets program that shows one maximised main
// window and ends once it is shown, as pixmira --startup-check does.
#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    QTimer::singleShot(0, &window, [] {
        QCoreApplication::processEvents();
        std::printf("started\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}
