// Serves the fake API server on 127.0.0.1 until killed, with the API's routes
// and the demo account "demo@pendulo.example" / "demo" and its projects.
//   --port N         listen on port N (default: a free port)
//   --url-file FILE  write the server's URL into FILE once it listens
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pendulo-dev-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development API server on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default: a free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption urlFileOption(QStringLiteral("url-file"),
                                           QStringLiteral("Write the server URL into FILE once listening."),
                                           QStringLiteral("FILE"));
    parser.addOption(portOption);
    parser.addOption(urlFileOption);
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "Invalid port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    PN::Test::FakeApiServer server;
    if (!server.start(quint16(port))) {
        err << "Cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    PN::Test::FakeApiBackend backend(&server);
    backend.addDemoAccount();
    const QString url = server.url().toString();

    if (parser.isSet(urlFileOption)) {
        // Written whole or not at all: the caller polls for a non-empty file.
        QSaveFile file(parser.value(urlFileOption));
        if (!file.open(QIODevice::WriteOnly) || file.write(url.toUtf8() + '\n') < 0 || !file.commit()) {
            err << "Cannot write " << parser.value(urlFileOption) << Qt::endl;
            return 1;
        }
    }
    QTextStream(stdout) << "Listening on " << url << Qt::endl;
    return app.exec();
}
