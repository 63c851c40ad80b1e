#pragma once
// The wall clock of a program a CProgramRunner starts, moved by libfaketime
// while it runs; its monotonic clocks stay real, as with a clock set by hand
// or a time server's correction.
#include "support/CProgramRunner.h"

#include <QFile>
#include <QSaveFile>
#include <QTest>

namespace PN::Test {

class FakeWallClock
{
public:
    static inline const QString Library = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");

    static bool isInstalled() { return QFile::exists(Library); }

    // The runner's next starts run under libfaketime, their clock not moved yet.
    explicit FakeWallClock(CProgramRunner& runner)
        : m_offsetFile(runner.rootDir() + QStringLiteral("/faketime"))
    {
        QVERIFY(move("+0"));
        runner.setEnvironment(QStringLiteral("LD_PRELOAD"), Library);
        runner.setEnvironment(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), m_offsetFile);
        // Read at every call: a move is seen at once.
        runner.setEnvironment(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        runner.setEnvironment(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    }

    // Sets the program's wall clock this far from the real one ("-3h", "+90m").
    bool move(const QByteArray& offset)
    {
        QSaveFile file(m_offsetFile);
        return file.open(QIODevice::WriteOnly) && file.write(offset + '\n') > 0 && file.commit();
    }

private:
    QString m_offsetFile;
};

} // namespace PN::Test
