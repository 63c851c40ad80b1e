/*
 * Receives crash uploads over HTTP, splits each multipart body into parts and keeps the result as
 * a report for tests to inspect. handleRequest drives it all: it copies the request into a report,
 * runs parseMultipart on it, stores and signals the report, then either answers with the
 * configured status or parks the socket. A malformed upload is recorded as well, with its
 * wellFormed flag false. start has to succeed before minidumpUrl gives a usable address, since the
 * port is 0 until then.
 */
#include "support/FakeCrashEndpoint.h"

#include "support/HttpWire.h"

#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>

namespace PN::Test {

namespace {

// The value of a "key=value" or key="value" parameter in a header value.
QByteArray headerParameter(const QByteArray& headerValue, const QByteArray& key)
{
    // Pieces without an equals sign, such as the leading "form-data", are skipped. The name found
    // is lowercased before the comparison, so key must be passed in lower case.
    for (QByteArray item : headerValue.split(';')) {
        item = item.trimmed();
        const qsizetype equals = item.indexOf('=');
        if (equals < 0 || item.left(equals).trimmed().toLower() != key)
            continue;
        QByteArray value = item.mid(equals + 1).trimmed();
        // Strips one pair of quotes: the six characters "file" with quotes become the four inside.
        // The size check keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// Fills the part from one raw section, which is header lines, a blank line and then data. It
// succeeds only for a form-data disposition with a non-empty name; on failure the part may be
// partly filled.
bool parsePart(const QByteArray& raw, SMultipartPart* part)
{
    const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    bool hasDisposition = false;
    // Splitting at the line feed leaves a carriage return on the lines, which the trimming of the
    // value removes.
    for (const QByteArray& line : raw.left(headerEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-disposition") {
            hasDisposition = value.startsWith("form-data");
            part->name = headerParameter(value, "name");
            part->fileName = headerParameter(value, "filename");
        } else if (name == "content-type") {
            part->contentType = value;
        }
    }
    // The data is taken byte for byte after the four-byte blank line, so binary content such as a
    // dump survives unchanged.
    part->data = raw.mid(headerEnd + 4);
    return hasDisposition && !part->name.isEmpty();
}

} // namespace

QList<QByteArray> SCrashReport::partNames() const
{
    QList<QByteArray> names;
    for (const SMultipartPart& p : parts)
        names.append(p.name);
    return names;
}

// The pointer refers into this report's own parts list, so it must not outlive the report or a
// change to that list.
const SMultipartPart* SCrashReport::part(const QByteArray& name) const
{
    for (const SMultipartPart& p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

QMap<QByteArray, QByteArray> SCrashReport::fields() const
{
    QMap<QByteArray, QByteArray> result;
    for (const SMultipartPart& p : parts) {
        // A repeated field name overwrites the earlier entry, so the last one wins here, whereas
        // part returns the first.
        if (p.fileName.isEmpty())
            result.insert(p.name, p.data);
    }
    return result;
}

bool parseMultipart(const QByteArray& contentType, const QByteArray& body, QList<SMultipartPart>* parts)
{
    parts->clear();
    // Only the type check uses a lowercased copy; the boundary is read from the original value
    // because its case matters.
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return false;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty())
        return false;

    const QByteArray delimiter = "--" + boundary;
    qsizetype position = body.indexOf(delimiter);
    if (position != 0)
        return false;
    // On entry to each round, position is at the start of a delimiter. With boundary b and body
    // "--b\r\nH\r\n\r\nD\r\n--b--", it moves from 0 to 3, then 5; the next delimiter is found at
    // 11, so the part is the six bytes from 5, and position becomes 13. The second round reaches
    // 16, sees the closing dashes and succeeds. Parts read before a failure stay in the list.
    for (;;) {
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            return true;  // closing delimiter
        if (body.mid(position, 2) != "\r\n")
            return false;
        position += 2;
        const qsizetype next = body.indexOf("\r\n" + delimiter, position);
        if (next < 0)
            return false;
        SMultipartPart part;
        if (!parsePart(body.mid(position, next - position), &part))
            return false;
        parts->append(part);
        position = next + 2;
    }
}

FakeCrashEndpoint::FakeCrashEndpoint(QObject* parent) : QAbstractHttpServer(parent) {}

FakeCrashEndpoint::~FakeCrashEndpoint() = default;

bool FakeCrashEndpoint::start(quint16 port)
{
    // listen returns the port it bound, which matters when 0 was asked for, and returns 0 on
    // failure.
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

quint16 FakeCrashEndpoint::port() const
{
    return m_port;
}

QUrl FakeCrashEndpoint::minidumpUrl(const QString& project, const QString& key) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(QStringLiteral("/api/%1/minidump/").arg(project));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sentry_key"), key);
    url.setQuery(query);
    return url;
}

void FakeCrashEndpoint::setStatus(int status)
{
    m_status = status;
}

QList<SCrashReport> FakeCrashEndpoint::reports() const
{
    return m_reports;
}

int FakeCrashEndpoint::heldRequests() const
{
    // The QPointer turns null once the socket is deleted, and the state check leaves out sockets
    // that still exist but have been disconnected.
    return int(std::count_if(m_held.cbegin(), m_held.cend(), [](const QPointer<QTcpSocket>& socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void FakeCrashEndpoint::clearReports()
{
    m_reports.clear();
}

bool FakeCrashEndpoint::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    SCrashReport report;
    report.verb = httpVerbName(request.method());
    report.path = request.url().path();
    report.query = request.url().query();
    report.body = request.body();
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            report.contentType = value;
    }
    report.wellFormed = parseMultipart(report.contentType, report.body, &report.parts);
    m_reports.append(report);
    // The report is stored and signalled before any reply, so a client that has its answer can
    // rely on the report being there. m_status is read afterwards, so a directly connected slot
    // can still choose the status for this very request.
    emit reportReceived(report);
    if (m_status == 0) {
        m_held.append(socket);   // never answered: the connection stays open
        return true;
    }

    const QByteArray body = m_status < 300 ? QByteArray("ok") : QByteArray("rejected");
    socket->write(httpResponse(m_status, {}, "text/plain", body));
    // Returning true marks the request as taken, which keeps the base class from calling
    // missingHandler.
    return true;
}

void FakeCrashEndpoint::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    // Not reached: handleRequest answers every request.
    socket->abort();
}

} // namespace PN::Test
