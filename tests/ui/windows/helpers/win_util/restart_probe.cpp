// Runs CWinUtil::promptRestart and answers it with the button named by the first
// argument. A copy started without arguments (the restart) writes the value of
// PN_WAIT_UNTIL_PENDULO_DIES_HARD it inherited into the file PN_RESTART_PROBE_OUT.
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

static void writeMark(const QByteArray& name, const QByteArray& text)
{
    QFile file(QString::fromLocal8Bit(qgetenv(name)));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        writeMark("PN_RESTART_PROBE_OUT", qgetenv("PN_WAIT_UNTIL_PENDULO_DIES_HARD") + "|" + QByteArray::number(argc));
        return 0;
    }
    QApplication app(argc, argv);
    const QString answer = QString::fromLocal8Bit(argv[1]);
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == answer) {
                clicker.stop();
                writeMark("PN_RESTART_PROBE_TEXT", box->text().toUtf8());
                button->click();
            }
        }
    });
    clicker.start(20);
    QTimer::singleShot(0, [] {
        CWinUtil::promptRestart(QStringLiteral("Scaling changed."));
        // Reached in both cases; after "yes" the event loop is already told to quit.
        writeMark("PN_RESTART_PROBE_RETURNED", qgetenv("PN_WAIT_UNTIL_PENDULO_DIES_HARD").isEmpty() ? "unset" : "set");
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    return app.exec();
}
