#pragma once
// The development server: the fake API server with the API's routes and the
// demo accounts, the project push channel and the object storage over TLS,
// all on 127.0.0.1, with its state kept in a directory so that a restart
// keeps users, sessions, projects, activities, images and the ports. Files in
// that directory (the directory and all in it are its owner's alone):
//   state.json       the backend's state and the ports, rewritten after every change
//   server.env       shell assignments that point the client at this server
//   ca.pem, server.* the storage's certificate and the CA that signed it
//   objects/         every object stored, as <bucket>/<key>
//   lock             held while a server serves the directory
#include "support/FakeApiBackend.h"
#include "support/FakeApiServer.h"
#include "support/FakeObjectStorage.h"
#include "support/FakePushChannel.h"

#include <QDir>
#include <QHash>
#include <QLockFile>
#include <QObject>
#include <optional>

namespace PN::Test {

// Writes data whole into path, readable and writable by the owner only; error
// says why it failed.
bool writeOwnerOnly(const QString& path, const QByteArray& data, QString* error);

class DevServer : public QObject
{
    Q_OBJECT

public:
    // The ports of a fresh directory, when they are free.
    static constexpr quint16 kDefaultPort = 47811;
    static constexpr quint16 kDefaultPushPort = 47812;
    static constexpr quint16 kDefaultStoragePort = 47813;

    enum class EStart { Started, AlreadyRunning, Failed };

    explicit DevServer(const QString& stateDirectory, QObject* parent = nullptr);
    ~DevServer() override;

    // Takes the directory, loads its state (or makes the demo accounts) and
    // listens: the API on port when it is set (0: any free port), else on the
    // port of the last run, else on the default one; the push channel and the
    // storage on the ports of the last run, else on their defaults (free ones
    // when port is set). error says why it failed; for AlreadyRunning, which
    // server holds the directory.
    EStart start(std::optional<quint16> port, QString* error);

    QUrl url() const { return m_api.url(); }
    quint16 pushPort() const { return m_push.port(); }
    quint16 storagePort() const { return m_storage.port(); }
    // "export NAME='value'" lines for the client: API, push channel and storage
    // addresses, buckets, the storage key pair and the CA to trust.
    QString environment() const;
    QString environmentFilePath() const;

private:
    bool loadOrCreateState(QJsonObject* ports, QString* error);
    bool loadCertificates(QString* error);
    bool listen(std::optional<quint16> port, const QJsonObject& remembered, QString* error);
    // Announces the project lists the request changed and saves the state.
    void onApiRequestHandled(const SRecordedRequest& request);
    void onStorageRequest(const SObjectStorageRequest& request);
    bool saveState(QString* error) const;
    // The projects each user sees, by user id: what a change notice compares.
    QHash<int, QStringList> visibleProjects() const;
    int userOfConnection(const FakePushChannel::SConnection& connection) const;
    int userOfToken(const QString& token) const;

    QDir m_dir;
    QLockFile m_lock;
    FakeApiServer m_api;
    FakeApiBackend m_backend;
    FakePushChannel m_push;
    FakeObjectStorage m_storage;
    STestCertificates m_certificates;
    QHash<int, QStringList> m_visible;
};

} // namespace PN::Test
