#pragma once
// A copy of /etc that a program started through unshare sees as its own
// (a private mount namespace; needs root): a test changes the machine's zone
// files there without touching the machine's.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace PN::Test {

class PrivateEtc
{
public:
    static inline const QString Unshare = QStringLiteral("/usr/bin/unshare");

    // Copies /etc; check QTest::currentTestFailed() afterwards.
    void create()
    {
        QVERIFY2(QFile::exists(Unshare), "unshare (util-linux) is missing");
        QVERIFY(m_root.isValid());
        QVERIFY(QDir().mkpath(path()));
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral("/etc/."), path()}), 0);
    }

    QString path() const { return m_root.filePath(QStringLiteral("etc")); }
    QString filePath(const QString& name) const { return path() + QLatin1Char('/') + name; }

    // The arguments to Unshare that run program with the copy as /etc.
    QStringList arguments(const QString& program) const
    {
        return {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("mount --bind \"$0\" /etc && exec \"$1\""),
                path(), program};
    }

private:
    QTemporaryDir m_root;
};

} // namespace PN::Test
