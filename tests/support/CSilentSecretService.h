#pragma once
// A desktop Secret Service that owns its name on the test's session bus and
// never answers (silent_secret_service.py): a client's calls wait until the
// client gives up. Unlike a stopped gnome-keyring (HeldSecretService), nothing
// is answered later either. Tests that use it run without KEYRING: it takes
// the name itself.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace PN::Test {

class CSilentSecretService
{
public:
    CSilentSecretService();
    ~CSilentSecretService();
    CSilentSecretService(const CSilentSecretService&) = delete;
    CSilentSecretService& operator=(const CSilentSecretService&) = delete;

    // True once it owns org.freedesktop.secrets.
    bool start();
    // SIGTERM; true once it ended and the name is free.
    bool stop();
    bool isRunning();
    // Every call it took so far, as "interface.member path", in order.
    QStringList calls() const;

private:
    QProcess m_process;
    // A file, not a pipe: nobody reads a pipe while the test waits elsewhere.
    QString m_callsFile;
};

} // namespace PN::Test
