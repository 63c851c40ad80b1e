// The secret store, as the program runs it (one thread), against the real
// keyring daemon and its real prompter when the keyring is locked or the
// daemon was restarted under the store: the store asks the daemon on the bus
// now, which asks to be unlocked, and a removal takes out a locked keyring's
// item once the user unlocks it (and keeps it when the user refuses).
#include "core/settings/CSecretServiceStore.h"
#include "core/settings/CSecretStoreThread.h"
#include "support/CPromptingKeyring.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using PN::Test::CPromptingKeyring;
using EPrompt = CPromptingKeyring::EPrompt;
using Outcome = CAbstractSecretStore::Outcome;
using Status = CAbstractSecretStore::Status;

namespace {

const QString kPassword = QStringLiteral("keyring-password");
const QString kEntry = QStringLiteral("remembered-access-token");
const QString kLabel = QStringLiteral("Pendulo: remembered access token");
const CPromptingKeyring::Attributes kAttributes{{QStringLiteral("application"), QStringLiteral("pendulo")},
                                                {QStringLiteral("setting"), kEntry}};

enum class ECall { Lookup, Store, Remove };

} // namespace

class TestSecretStoreKeyringRestart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void daemonRestartedUnderTheStore_data();
    void daemonRestartedUnderTheStore();
    void removalFromLockedKeyring_data();
    void removalFromLockedKeyring();
    void daemonGoneForGood();

private:
    // The store's answer to one call, delivered on this thread.
    struct SAnswer
    {
        std::optional<Outcome> outcome;
        std::optional<CAbstractSecretStore::SLookup> found;
        bool arrived() const { return outcome || found; }
    };
    std::shared_ptr<SAnswer> ask(ECall call, const QString& value = {});
    // The store's first call, against the daemon running now: "old" stored.
    void storeFirstToken();
    QList<CPromptingKeyring::SItem> items() const { return m_keyring->items(kAttributes); }

    std::unique_ptr<QTemporaryDir> m_dataHome;
    std::unique_ptr<CPromptingKeyring> m_keyring;
    std::unique_ptr<CSecretStoreThread> m_store;
};

void TestSecretStoreKeyringRestart::init()
{
    m_dataHome = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataHome->isValid());
    m_keyring = std::make_unique<CPromptingKeyring>(m_dataHome->path());
    m_store = std::make_unique<CSecretStoreThread>(std::make_shared<CSecretServiceStore>());
}

void TestSecretStoreKeyringRestart::cleanup()
{
    // The store first: a call still waiting on a prompt ends with the daemon.
    if (m_keyring && m_keyring->isRunning())
        QVERIFY(m_keyring->stop());
    m_store.reset();
    m_keyring.reset();
    m_dataHome.reset();
}

std::shared_ptr<TestSecretStoreKeyringRestart::SAnswer> TestSecretStoreKeyringRestart::ask(ECall call,
                                                                                          const QString& value)
{
    auto answer = std::make_shared<SAnswer>();
    auto wrote = [answer](Outcome outcome) { answer->outcome = outcome; };
    switch (call) {
    case ECall::Lookup:
        m_store->lookup(kEntry, this, [answer](const CAbstractSecretStore::SLookup& found) { answer->found = found; });
        break;
    case ECall::Store:
        m_store->store(kEntry, kLabel, value, this, wrote);
        break;
    case ECall::Remove:
        m_store->remove(kEntry, this, wrote);
        break;
    }
    return answer;
}

void TestSecretStoreKeyringRestart::storeFirstToken()
{
    QVERIFY(m_keyring->startUnlocked(kPassword));
    const auto stored = ask(ECall::Store, QStringLiteral("old"));
    QTRY_VERIFY_WITH_TIMEOUT(stored->arrived(), 30000);
    QCOMPARE(stored->outcome, std::optional<Outcome>(Outcome::Done));
    QCOMPARE(items().size(), 1);
}

void TestSecretStoreKeyringRestart::daemonRestartedUnderTheStore_data()
{
    QTest::addColumn<ECall>("call");
    QTest::newRow("lookup") << ECall::Lookup;
    QTest::newRow("store") << ECall::Store;
    QTest::newRow("remove") << ECall::Remove;
}

// The daemon the store opened is gone and a new one runs, its keyring
// locked: the next call reaches the new one, which asks to be unlocked.
void TestSecretStoreKeyringRestart::daemonRestartedUnderTheStore()
{
    QFETCH(ECall, call);
    storeFirstToken();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_keyring->restart());
    QVERIFY(!items().first().secret);

    const auto answer = ask(call, QStringLiteral("new"));
    QVERIFY(m_keyring->waitForPrompt(EPrompt::Unlock, 30000));
    QVERIFY(!answer->arrived());
    QVERIFY(m_keyring->answerUnlock(kPassword));
    QTRY_VERIFY_WITH_TIMEOUT(answer->arrived(), 30000);

    const QList<CPromptingKeyring::SItem> left = items();
    switch (call) {
    case ECall::Lookup:
        QCOMPARE(answer->found->status, Status::Found);
        QCOMPARE(answer->found->value, QStringLiteral("old"));
        break;
    case ECall::Store:
        QCOMPARE(answer->outcome, std::optional<Outcome>(Outcome::Done));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().secret, std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(left.first().label, kLabel);
        break;
    case ECall::Remove:
        QCOMPARE(answer->outcome, std::optional<Outcome>(Outcome::Done));
        QVERIFY(left.isEmpty());
        break;
    }
    // The store goes on with the new daemon: no second prompt.
    const auto again = ask(ECall::Lookup);
    QTRY_VERIFY_WITH_TIMEOUT(again->arrived(), 30000);
    QCOMPARE(again->found->status, call == ECall::Remove ? Status::NotFound : Status::Found);
    QVERIFY(m_keyring->isRunning());
}

void TestSecretStoreKeyringRestart::removalFromLockedKeyring_data()
{
    QTest::addColumn<bool>("unlock");
    QTest::newRow("unlocked") << true;
    QTest::newRow("unlock refused") << false;
}

// A store opened on a keyring that is locked: the removal asks to unlock it,
// and only an unlocked keyring gives up the item.
void TestSecretStoreKeyringRestart::removalFromLockedKeyring()
{
    QFETCH(bool, unlock);
    QVERIFY(m_keyring->startUnlocked(kPassword));
    QVERIFY(m_keyring->store(kLabel, kAttributes, QStringLiteral("old")));
    QVERIFY(m_keyring->restart());

    const auto removed = ask(ECall::Remove);
    QVERIFY(m_keyring->waitForPrompt(EPrompt::Unlock, 30000));
    QVERIFY(unlock ? m_keyring->answerUnlock(kPassword) : m_keyring->cancelPrompt());
    QTRY_VERIFY_WITH_TIMEOUT(removed->arrived(), 30000);
    QCOMPARE(removed->outcome, std::optional<Outcome>(unlock ? Outcome::Done : Outcome::Refused));
    QCOMPARE(items().size(), unlock ? 0 : 1);
    QVERIFY(m_keyring->isRunning());
    QVERIFY(!m_keyring->hasCrashed());
}

// The daemon went away and none came back: the store is unavailable, as
// with no keyring at all, and says so at once.
void TestSecretStoreKeyringRestart::daemonGoneForGood()
{
    storeFirstToken();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_keyring->stop());
    const auto removed = ask(ECall::Remove);
    QTRY_VERIFY_WITH_TIMEOUT(removed->arrived(), 30000);
    QCOMPARE(removed->outcome, std::optional<Outcome>(Outcome::Unavailable));
}

QTEST_GUILESS_MAIN(TestSecretStoreKeyringRestart)
#include "test_secret_store_keyring_restart.moc"
