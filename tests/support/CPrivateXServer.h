#pragma once
// An Xvfb of a test's own, on a free display number that it tells on its
// output. It never resets (-noreset), as a desktop's server does not while its
// session runs, unless a test asks for one that ends when its last client
// leaves (-terminate), where any moment without a client ends it.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace PN::Test {

class CPrivateXServer
{
public:
    // What the server does when its last client leaves.
    enum class ELastClientLeaves { Stays, Ends };

    explicit CPrivateXServer(ELastClientLeaves lastClientLeaves = ELastClientLeaves::Stays);
    ~CPrivateXServer();
    CPrivateXServer(const CPrivateXServer&) = delete;
    CPrivateXServer& operator=(const CPrivateXServer&) = delete;

    // Starts it with a 1280x800 screen and the extra arguments, and waits
    // until it takes connections.
    bool start(const QStringList& extraArguments = {});

    QString display() const { return m_display; }
    bool signal(int signalNumber) const;
    // True once it ended (within 20 s).
    bool waitForEnd();

    // xdotool on this display; false when it failed or found nothing.
    bool xdotool(const QStringList& arguments, QString* output = nullptr) const;

private:
    ELastClientLeaves m_lastClientLeaves;
    QProcess m_process;
    QString m_display;
};

} // namespace PN::Test
