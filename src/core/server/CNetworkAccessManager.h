#pragma once
#include "core/server/CAbstractNetworkAccessManager.h"

#include <di++/di++>

class CAbstractSettingList;
class QNetworkAccessManager;

class CNetworkAccessManager : public CAbstractNetworkAccessManager
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractSettingList>;

    enum ProxyMode { kNoProxy = 0, kAutoDetectProxy = 1, kManualProxy = 2 };

    explicit CNetworkAccessManager(const Deps& deps);
    ~CNetworkAccessManager() override;

    QNetworkReply* send(int verb, QNetworkRequest request, const QByteArray& body) override;
    void setReplyTimeout(QNetworkReply* reply, int milliseconds) override;
    QNetworkReply* get(QNetworkRequest request) override;
    QNetworkReply* put(QNetworkRequest request, const QByteArray& body) override;
    QNetworkReply* head(QNetworkRequest request) override;
    QNetworkReply* post(QNetworkRequest request, const QByteArray& body) override;
    QNetworkProxy proxy() const override;
    // Reads the proxy settings and applies them to this manager and process-wide.
    void applyProxySettings() override;

private:
    void setApplicationProxy(const QNetworkProxy& proxy);

    Deps m_deps;
    QNetworkAccessManager* m_manager;
};
