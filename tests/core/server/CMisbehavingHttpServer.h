#pragma once
// An HTTP server on 127.0.0.1 that answers every request in one broken way:
// headers and then silence, a body cut short, a body that never ends
// (bounded at 8 MiB, so that a client without a limit still ends), a body
// of 4 MiB written at once and closed (without a length, so that only the
// bytes received tell its size), or a chunked body streamed as fast as the
// client takes it (up to 256 MiB a connection, which then stays open: only
// the client ends it).
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace PN::Test {

class CMisbehavingHttpServer : public QTcpServer
{
public:
    enum class EMode { HeadersThenSilence, TruncatedBody, EndlessBody, BurstBody, EndlessChunkedBody };

    explicit CMisbehavingHttpServer(EMode mode) : m_mode(mode)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++m_connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++m_closed; });
            }
        });
    }

    bool start() { return listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())); }
    qint64 bodyBytesSent() const { return m_sent; }
    int connectionCount() const { return m_connections; }
    // Connections that have ended (either side closed them).
    int closedCount() const { return m_closed; }

    static constexpr qint64 kEndlessCap = 8 * 1024 * 1024;
    static constexpr qint64 kBurstBytes = 4 * 1024 * 1024;
    static constexpr qint64 kChunkedCap = 256 * 1024 * 1024;

private:
    void onReadyRead(QTcpSocket* socket)
    {
        m_request += socket->readAll();
        if (!m_request.contains("\r\n\r\n"))
            return;
        m_request.clear();
        switch (m_mode) {
        case EMode::HeadersThenSilence:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n");
            break;
        case EMode::TruncatedBody:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{}");
            socket->flush();
            socket->disconnectFromHost();
            break;
        case EMode::BurstBody:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
            m_sent += socket->write(QByteArray(kBurstBytes, ' '));
            socket->disconnectFromHost();
            break;
        case EMode::EndlessBody:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
            feed(socket);
            break;
        case EMode::EndlessChunkedBody: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feedChunked(socket); });
            feedChunked(socket);
            break;
        }
        }
    }

    void feedChunked(QTcpSocket* socket)
    {
        static const QByteArray chunk = QByteArray::number(256 * 1024, 16) + "\r\n" + QByteArray(256 * 1024, 'x') + "\r\n";
        const qint64 sentHere = socket->property("sent").toLongLong();
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > chunk.size()
            || sentHere >= kChunkedCap)
            return;
        const qint64 written = socket->write(chunk);
        socket->setProperty("sent", sentHere + written);
        m_sent += written;
    }

    void feed(QTcpSocket* socket)
    {
        static const QByteArray chunk(256 * 1024, ' ');
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > chunk.size())
            return;
        if (m_sent >= kEndlessCap) {
            socket->disconnectFromHost();
            return;
        }
        m_sent += socket->write(chunk);
    }

    EMode m_mode;
    QByteArray m_request;
    qint64 m_sent = 0;
    int m_connections = 0;
    int m_closed = 0;
};

} // namespace PN::Test
