#pragma once
#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QObject>

class QNetworkReply;

// The one HTTP transport of the program: stamps the user agent on every
// request, aborts replies past their time-out and applies the chosen proxy.
class CAbstractNetworkAccessManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractNetworkAccessManager() override = default;

    // verb: PN::Server::Request::Verb (1 HEAD .. 5 DELETE); null for any other.
    virtual QNetworkReply* send(int verb, QNetworkRequest request, const QByteArray& body) = 0;
    // Aborts the reply when it is still running after milliseconds.
    virtual void setReplyTimeout(QNetworkReply* reply, int milliseconds) = 0;
    virtual QNetworkReply* get(QNetworkRequest request) = 0;
    virtual QNetworkReply* put(QNetworkRequest request, const QByteArray& body) = 0;
    virtual QNetworkReply* head(QNetworkRequest request) = 0;
    virtual QNetworkReply* post(QNetworkRequest request, const QByteArray& body) = 0;
    virtual QNetworkProxy proxy() const = 0;
    virtual void applyProxySettings() = 0;

signals:
    void proxyServerChanged(QNetworkProxy proxy);
};
