#pragma once
// The real stack a service uses to reach the API server: a setting list on a
// temporary INI file, the network access manager, the communicator with both
// mixins, and a FakeApiServer with the API's routes on 127.0.0.1.
#include "core/server/CAbstractAccessTokenSource.h"
#include "core/server/CAbstractApiRequest.h"
#include "core/server/CAccessTokenApiRequestMixin.h"
#include "core/server/CApiServerCommunicator.h"
#include "core/server/CNetworkAccessManager.h"
#include "core/server/CUserAgentApiRequestMixin.h"
#include "core/settings/CSettingList.h"
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace PN::Test {

// Stands in for the user session, which is the token source of the program.
class CTestTokenSource : public CAbstractAccessTokenSource
{
public:
    QString accessToken() const override { return token; }
    QString token;
};

using ResultPtr = std::shared_ptr<const PN::Server::Request::SApiRequestResult>;

// Sends and waits for the request's outcome (null when none came in time).
inline ResultPtr runRequest(CAbstractApiServerCommunicator& communicator, CAbstractApiRequest* request,
                            uint timeoutMs = 10000)
{
    ResultPtr outcome;
    const auto connection = QObject::connect(
        &communicator, &CAbstractApiServerCommunicator::requestFinished,
        [&outcome, id = request->requestId()](uint requestId, ResultPtr result) {
            if (requestId == id)
                outcome = result;
        });
    if (communicator.sendRequest(request, timeoutMs) != 0)
        (void)QTest::qWaitFor([&outcome] { return outcome != nullptr; }, int(timeoutMs) + 5000);
    QObject::disconnect(connection);
    return outcome;
}

template <typename T>
std::shared_ptr<const T> runRequestAs(CAbstractApiServerCommunicator& communicator, CAbstractApiRequest* request,
                                      uint timeoutMs = 10000)
{
    return std::dynamic_pointer_cast<const T>(runRequest(communicator, request, timeoutMs));
}

class ServerFixture
{
public:
    ServerFixture()
        : settings(std::make_shared<CSettingList>(dir.filePath(QStringLiteral("settings.ini"))))
        , nam(std::make_shared<CNetworkAccessManager>(CNetworkAccessManager::Deps(settings)))
        , communicator(std::make_shared<CApiServerCommunicator>(CApiServerCommunicator::Deps(nam)))
        , tokenSource(std::make_shared<CTestTokenSource>())
        , backend(&server)
    {
        QVERIFY(server.start());
        communicator->setBaseUrl(server.url().toString());
        communicator->addApiRequestMixin(new CAccessTokenApiRequestMixin(tokenSource));
        communicator->addApiRequestMixin(new CUserAgentApiRequestMixin);
        nam->applyProxySettings();
    }

    ResultPtr run(CAbstractApiRequest* request, uint timeoutMs = 10000)
    {
        return runRequest(*communicator, request, timeoutMs);
    }

    template <typename T>
    std::shared_ptr<const T> runAs(CAbstractApiRequest* request, uint timeoutMs = 10000)
    {
        return runRequestAs<T>(*communicator, request, timeoutMs);
    }

    QTemporaryDir dir;
    std::shared_ptr<CSettingList> settings;
    std::shared_ptr<CNetworkAccessManager> nam;
    std::shared_ptr<CApiServerCommunicator> communicator;
    std::shared_ptr<CTestTokenSource> tokenSource;
    FakeApiServer server;
    FakeApiBackend backend;
};

// The (key, value) pairs of a form or query text, read strictly: only "%XX"
// is decoded, so a literal "+" or space on the wire would show.
inline QList<QPair<QString, QString>> wireFields(const QByteArray& text)
{
    QList<QPair<QString, QString>> fields;
    for (const QByteArray& pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        fields.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
    }
    return fields;
}

} // namespace PN::Test
