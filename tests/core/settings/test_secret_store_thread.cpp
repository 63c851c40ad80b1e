// The asynchronous front of the secret store against the test session's real
// Secret Service (gnome-keyring): answers in the order asked, on the caller's
// thread, and writes still queued at quit are given their time.
#include "SettingsTestHelpers.h"

#include "core/settings/CSecretServiceStore.h"
#include "core/settings/CSecretStoreThread.h"
#include "support/HeldSecretService.h"
#include "support/HoldGate.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>
#include <mutex>

using namespace SettingsTest;
using Status = CAbstractSecretStore::Status;

namespace {

const QString kEntry = QStringLiteral("thread-test-entry");

// A keyring whose first call waits on a prompt until the test answers it with
// a refusal; it records the calls that reached it.
class CRefusingStore : public CAbstractSecretStore
{
public:
    PN::Test::CHoldGate prompt;

    SLookup lookup(const QString& name) override { return {asked(name) ? Status::Refused : Status::NotFound, {}}; }
    Outcome store(const QString& name, const QString&, const QString&) override
    {
        return asked(name) ? Outcome::Refused : Outcome::Done;
    }
    Outcome remove(const QString& name) override { return asked(name) ? Outcome::Refused : Outcome::Done; }
    QStringList calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    // true for the call that prompted.
    bool asked(const QString& name)
    {
        bool first = false;
        {
            std::lock_guard lock(m_mutex);
            first = m_calls.isEmpty();
            m_calls << name;
        }
        if (first)
            prompt.hold(std::chrono::seconds(60));
        return first;
    }

    std::mutex m_mutex;
    QStringList m_calls;
};

// A keyring whose first write waits on a prompt that the first wait at quit
// finds open (held until the test releases it); from then on the user answers
// as soon as the thread is told to end. A second wait at quit would see that
// answer; a quit that keeps one bound does not wait again.
class CAnsweredAtEndStore : public CAbstractSecretStore
{
public:
    PN::Test::CHoldGate prompt;

    SLookup lookup(const QString&) override { return {Status::NotFound, {}}; }
    Outcome store(const QString&, const QString&, const QString&) override
    {
        prompt.hold(std::chrono::seconds(60));
        // Left by the thread's quit, which ends every loop of the thread.
        QEventLoop untilTheEnd;
        untilTheEnd.exec();
        return Outcome::Done;
    }
    Outcome remove(const QString&) override { return Outcome::Done; }
};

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
        const auto wrote = [&](CAbstractSecretStore::Outcome outcome) {
            const bool confirmed = outcome == CAbstractSecretStore::Outcome::Done;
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
                        [&](CAbstractSecretStore::Outcome outcome) { confirmed = outcome == CAbstractSecretStore::Outcome::Done; });
        }
        QVERIFY(confirmed);
        QCOMPARE(lookupSecret(kEntry).value, QStringLiteral("at quit"));
    }

    // The user refuses the prompt of the first call: the calls asked while it
    // was up (the other secrets of one sign-in) share that answer instead of
    // prompting again; a call asked afterwards asks the keyring anew.
    void callsAskedDuringARefusedPromptShareTheAnswer()
    {
        using Outcome = CAbstractSecretStore::Outcome;
        const auto keyring = std::make_shared<CRefusingStore>();
        CSecretStoreThread store(keyring);
        QStringList answers;
        const auto wrote = [&](const QString& name) {
            return [&answers, name](Outcome outcome) {
                answers << name + (outcome == Outcome::Refused ? QStringLiteral(" refused") : QStringLiteral(" done"));
            };
        };
        store.store(QStringLiteral("remembered"), QStringLiteral("l"), QStringLiteral("v"), this, wrote(QStringLiteral("remembered")));
        QVERIFY(keyring->prompt.waitUntilHeld(1, std::chrono::seconds(30)));
        store.store(QStringLiteral("user"), QStringLiteral("l"), QStringLiteral("v"), this, wrote(QStringLiteral("user")));
        store.lookup(QStringLiteral("proxy"), this, [&](const CAbstractSecretStore::SLookup& found) {
            answers << (found.status == Status::Refused ? QStringLiteral("proxy refused") : QStringLiteral("proxy read"));
        });
        keyring->prompt.release();
        QTRY_COMPARE(answers.size(), 3);
        QCOMPARE(answers, (QStringList{QStringLiteral("remembered refused"), QStringLiteral("user refused"),
                                       QStringLiteral("proxy refused")}));
        QCOMPARE(keyring->calls(), QStringList{QStringLiteral("remembered")});

        store.remove(QStringLiteral("later"), this, wrote(QStringLiteral("later")));
        QTRY_COMPARE(answers.size(), 4);
        QCOMPARE(answers.last(), QStringLiteral("later done"));
        QCOMPARE(keyring->calls(), (QStringList{QStringLiteral("remembered"), QStringLiteral("later")}));
        QVERIFY(!keyring->prompt.lapsed());
    }

    // The users' tokens and then the settings end at quit, on one thread,
    // while a write waits for the user: the second owner does not wait again
    // once the first gave up, and the write is named once.
    void quitWaitsForAStuckCallOnce()
    {
        const qsizetype logStart = readText(m_log).size();
        const auto keyring = std::make_shared<CAnsweredAtEndStore>();
        int answers = 0;
        {
            CSecretStoreThread store(keyring, 2000);
            store.store(kEntry, QStringLiteral("test"), QStringLiteral("v"), this,
                        [&](CAbstractSecretStore::Outcome) { ++answers; });
            QVERIFY(keyring->prompt.waitUntilHeld(1, std::chrono::seconds(30)));
            QVERIFY(!store.waitForAnswers());
            keyring->prompt.release();
            QVERIFY(!store.finish());
        }
        QCOMPARE(answers, 0);
        QVERIFY(!keyring->prompt.lapsed());
        const QByteArray log = readText(m_log).mid(logStart);
        QCOMPARE(log.count("did not answer within 2000 ms at quit; not confirmed: 'thread-test-entry'"), 1);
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
        store.store(kEntry, QStringLiteral("test"), QStringLiteral("value-not-in-log"), this, [&](CAbstractSecretStore::Outcome) { ++answers; });
        QVERIFY(!store.finish());
        QCOMPARE(answers, 0);
        const QByteArray log = readText(m_log).mid(logStart);
        QVERIFY2(log.contains("did not answer within 200 ms at quit; not confirmed: 'thread-test-entry'"), log.constData());
        QVERIFY(!log.contains("value-not-in-log"));
        // Asked after the end: refused at once.
        bool refused = false;
        store.store(kEntry, QStringLiteral("test"), QStringLiteral("late"), this, [&](CAbstractSecretStore::Outcome outcome) { refused = outcome != CAbstractSecretStore::Outcome::Done; });
        QVERIFY(refused);
    }
};

QTEST_GUILESS_MAIN(TestSecretStoreThread)
#include "test_secret_store_thread.moc"
