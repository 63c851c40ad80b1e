// The baseline: a minimal Qt Widgets program that shows one window. Prints the
// time from main to its first event-loop turn and to its window being exposed
// on the screen, then runs until it is ended.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

class CFirstExposure : public QObject
{
public:
    explicit CFirstExposure(const QElapsedTimer& sinceMain) : m_sinceMain(sinceMain) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed() && !m_done) {
            m_done = true;
            std::printf("First window shown, %lld ms after the program start\n",
                        static_cast<long long>(m_sinceMain.elapsed()));
            std::fflush(stdout);
        }
        return false;
    }

private:
    QElapsedTimer m_sinceMain;
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication application(argc, argv);
    CFirstExposure firstExposure(sinceMain);
    application.installEventFilter(&firstExposure);
    QLabel label(QStringLiteral("baseline"));
    label.show();
    QTimer::singleShot(0, &application, [&sinceMain] {
        std::printf("Event loop running, %lld ms after the program start\n", static_cast<long long>(sinceMain.elapsed()));
        std::fflush(stdout);
    });
    return application.exec();
}
