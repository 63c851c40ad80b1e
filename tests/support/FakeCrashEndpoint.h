#pragma once
// Stands in for the crash-report ingestion endpoint in tests: an HTTP server on
// 127.0.0.1 that takes multipart/form-data POSTs, records each one with its
// parts in the order they came, and answers with a settable status.
#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace PN::Test {

struct SMultipartPart
{
    QByteArray name;          // the form name
    QByteArray fileName;      // empty for a plain field
    QByteArray contentType;   // empty when the part gave none
    QByteArray data;
};

struct SCrashReport
{
    QByteArray verb;
    QString path;
    QString query;            // the raw query text
    QByteArray contentType;   // the request's Content-Type header
    QByteArray body;
    bool wellFormed = false;  // multipart with a boundary, closed properly
    QList<SMultipartPart> parts;

    QList<QByteArray> partNames() const;
    // The first part of that name; null when there is none.
    const SMultipartPart* part(const QByteArray& name) const;
    // Text fields (parts without a file name) by name.
    QMap<QByteArray, QByteArray> fields() const;
};

// Splits a multipart/form-data body. False when the body is not well formed.
bool parseMultipart(const QByteArray& contentType, const QByteArray& body, QList<SMultipartPart>* parts);

class FakeCrashEndpoint : public QAbstractHttpServer
{
    Q_OBJECT

public:
    explicit FakeCrashEndpoint(QObject* parent = nullptr);
    ~FakeCrashEndpoint() override;

    // Listens on 127.0.0.1; port 0 picks a free one. False when that fails.
    bool start(quint16 port = 0);
    quint16 port() const;
    // A URL of the ingestion service's form:
    // http://127.0.0.1:<port>/api/<project>/minidump/?sentry_key=<key>
    QUrl minidumpUrl(const QString& project = QStringLiteral("42"),
                     const QString& key = QStringLiteral("0123456789abcdef0123456789abcdef")) const;

    // Status of every later answer (default 200); 0: requests are recorded
    // but never answered.
    void setStatus(int status);
    // Requests left unanswered whose client still holds the connection open.
    int heldRequests() const;

    QList<SCrashReport> reports() const;
    void clearReports();

signals:
    void reportReceived(const PN::Test::SCrashReport& report);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    quint16 m_port = 0;
    int m_status = 200;
    QList<SCrashReport> m_reports;
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace PN::Test
