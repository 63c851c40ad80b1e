// The asynchronous front of the secret store against the test session's real
// Secret Service (gnome-keyring): answers in the order asked, on the caller's
// thread, and writes still queued at quit are given their time.
#include "SettingsTestHelpers.h"

#include "core/settings/CSecretServiceStore.h"
#include "core/settings/CSecretStoreThread.h"
#include "support/HeldSecretService.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

using namespace SettingsTest;
using Status = CAbstractSecretStore::Status;

namespace {

const QString kEntry = QStringLiteral("thread-test-entry");

} // namespace

class TestSecretStoreThread : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_log;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("test.log"));
        setLogFile(m_log);
    }

    void init() { clearSecret(kEntry); }

    // Asked all at once, without waiting in between: each read sees the
    // writes asked before it.
    void answersComeInOrderOnTheCallersThread()
    {
        CSecretStoreThread store(std::make_shared<CSecretServiceStore>());
        QStringList answers;
        const auto read = [&](const CAbstractSecretStore::SLookup& found) {
            QCOMPARE(QThread::currentThread(), thread());
            answers << (found.status == Status::Found ? QStringLiteral("found ") + found.value
                                                      : QStringLiteral("not found"));
        };
        const auto wrote = [&](bool confirmed) {
            QCOMPARE(QThread::currentThread(), thread());
            answers << (confirmed ? QStringLiteral("confirmed") : QStringLiteral("refused"));
        };
        store.lookup(kEntry, this, read);
        store.store(kEntry, QStringLiteral("test"), QStringLiteral("first"), this, wrote);
        store.lookup(kEntry, this, read);
        store.store(kEntry, QStringLiteral("test"), QStringLiteral("second ✓"), this, wrote);
        store.lookup(kEntry, this, read);
        store.remove(kEntry, this, wrote);
        store.lookup(kEntry, this, read);
        QVERIFY(answers.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 7, 30000);
        QCOMPARE(answers, (QStringList{QStringLiteral("not found"), QStringLiteral("confirmed"),
                                       QStringLiteral("found first"), QStringLiteral("confirmed"),
                                       QStringLiteral("found second ✓"), QStringLiteral("confirmed"),
                                       QStringLiteral("not found")}));
        QCOMPARE(store.pendingCount(), 0);
    }

    // The program ends right after asking: the write still reaches the store,
    // and its answer still reaches the asker.
    void queuedWriteIsKeptAtQuit()
    {
        bool confirmed = false;
        {
            CSecretStoreThread store(std::make_shared<CSecretServiceStore>());
            store.store(kEntry, QStringLiteral("test"), QStringLiteral("at quit"), this,
                        [&](bool stored) { confirmed = stored; });
        }
        QVERIFY(confirmed);
        QCOMPARE(lookupSecret(kEntry).value, QStringLiteral("at quit"));
    }

    // A hung service at quit: the wait ends at its bound, and the write that
    // was not confirmed is named in the log (never its value).
    void hungServiceAtQuitIsLoggedNotWaitedFor()
    {
        const qsizetype logStart = readText(m_log).size();
        PN::Test::HeldSecretService held;
        QVERIFY(held.isHeld());
        int answers = 0;
        CSecretStoreThread store(std::make_shared<CSecretServiceStore>(1000, 10000), 200);
        store.store(kEntry, QStringLiteral("test"), QStringLiteral("value-not-in-log"), this, [&](bool) { ++answers; });
        QVERIFY(!store.finish());
        QCOMPARE(answers, 0);
        const QByteArray log = readText(m_log).mid(logStart);
        QVERIFY2(log.contains("did not answer within 200 ms at quit; not confirmed: 'thread-test-entry'"), log.constData());
        QVERIFY(!log.contains("value-not-in-log"));
        // Asked after the end: refused at once.
        bool refused = false;
        store.store(kEntry, QStringLiteral("test"), QStringLiteral("late"), this, [&](bool ok) { refused = !ok; });
        QVERIFY(refused);
    }
};

QTEST_GUILESS_MAIN(TestSecretStoreThread)
#include "test_secret_store_thread.moc"
