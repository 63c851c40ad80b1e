#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pendulo"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}
