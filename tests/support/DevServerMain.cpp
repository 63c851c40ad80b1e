// The development server on 127.0.0.1 until killed: the API's routes with the
// demo accounts, the project push channel and the object storage, its state
// kept in a directory across runs (see DevServer.h).
//   --state-dir DIR  where the state is kept (required)
//   --port N         listen on port N (0: a free one; default: the port of the
//                    last run, else 47811)
//   --env-file FILE  write the client's environment (export lines) into FILE
//                    once listening; when another server already serves DIR,
//                    write that server's and end with 0
#include "support/DevServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <sys/stat.h>

int main(int argc, char** argv)
{
    // The state holds passwords, session tokens and the storage's key pair:
    // whatever this process or openssl creates is its owner's alone from the
    // first byte.
    ::umask(S_IRWXG | S_IRWXO);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pendulo-dev-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development API server on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption stateOption(QStringLiteral("state-dir"),
                                         QStringLiteral("Keep the state in DIR (required)."), QStringLiteral("DIR"));
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one; default: the last one, else 47811)."),
        QStringLiteral("N"));
    const QCommandLineOption envFileOption(QStringLiteral("env-file"),
                                           QStringLiteral("Write the client's environment into FILE once listening."),
                                           QStringLiteral("FILE"));
    parser.addOptions({stateOption, portOption, envFileOption});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(stateOption)) {
        err << "pendulo-dev-server: --state-dir DIR is required" << Qt::endl;
        return 2;
    }
    std::optional<quint16> port;
    if (parser.isSet(portOption)) {
        bool ok = false;
        const uint value = parser.value(portOption).toUInt(&ok);
        if (!ok || value > 65535) {
            err << "pendulo-dev-server: invalid port: " << parser.value(portOption) << Qt::endl;
            return 2;
        }
        port = quint16(value);
    }

    PN::Test::DevServer server(parser.value(stateOption));
    QString error;
    const PN::Test::DevServer::EStart started = server.start(port, &error);
    if (started == PN::Test::DevServer::EStart::AlreadyRunning && parser.isSet(envFileOption)) {
        // The client may use the server that runs already.
        // Written whole or not at all: the caller polls for a non-empty file.
        QFile running(server.environmentFilePath());
        QString writeError;
        if (running.open(QIODevice::ReadOnly)
            && PN::Test::writeOwnerOnly(parser.value(envFileOption), running.readAll(), &writeError)) {
            QTextStream(stdout) << "Using the development server that runs already: " << error << Qt::endl;
            return 0;
        }
        if (!writeError.isEmpty())
            err << "pendulo-dev-server: " << writeError << Qt::endl;
    }
    if (started != PN::Test::DevServer::EStart::Started) {
        err << "pendulo-dev-server: " << error << Qt::endl;
        return 1;
    }

    const QString url = server.url().toString();
    if (parser.isSet(envFileOption)
        && !PN::Test::writeOwnerOnly(parser.value(envFileOption), server.environment().toUtf8(), &error)) {
        err << "pendulo-dev-server: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "Listening on " << url << " (push channel ws://127.0.0.1:" << server.pushPort()
                        << "/websockets, object storage https://127.0.0.1:" << server.storagePort() << "/), state in "
                        << parser.value(stateOption) << Qt::endl;
    return app.exec();
}
