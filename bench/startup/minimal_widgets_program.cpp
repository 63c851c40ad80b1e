// The baseline: a minimal Qt Widgets program that shows one window. Prints the
// time from main to its first event-loop turn, then runs until it is ended.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("baseline"));
    label.show();
    QTimer::singleShot(0, &application, [&sinceMain] {
        std::printf("Event loop running, %lld ms after the program start\n", static_cast<long long>(sinceMain.elapsed()));
        std::fflush(stdout);
    });
    return application.exec();
}
