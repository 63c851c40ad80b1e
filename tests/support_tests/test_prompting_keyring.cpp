// The real keyring's prompts, answered and cancelled as a person does, with
// secret-tool as the client.
#include "support/CPromptingKeyring.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using PN::Test::CPromptingKeyring;

namespace {

// Kept different from the token below, so a check on the secret cannot pass by getting the
// keyring's password back.
const QString password = QStringLiteral("keyring-password");
const QString token = QStringLiteral("token-value");
// Both the client's arguments and the direct queries on the keyring are built from these, so both
// sides address the same item.
const CPromptingKeyring::Attributes attributes{{QStringLiteral("application"), QStringLiteral("pendulo")},
                                               {QStringLiteral("setting"),
                                                QStringLiteral("remembered-access-token")}};

// Each prompt test runs once per row. The flag picks the reply to the prompt and is also the
// expected result: the client's exit code must be 0 exactly when it is true.
void answeredOrCancelled()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << true;
    QTest::newRow("cancelled") << false;
}

} // namespace

class TestPromptingKeyring : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newKeyringPrompt_data();
    void newKeyringPrompt();
    void unlockPrompt_data();
    void unlockPrompt();
    void crashIsToldFromStop();

private:
    // A client waiting on a prompt blocks; it runs beside the test.
    void startClient(const QStringList& arguments, const QString& input = {});
    // It may have ended while a wait processed events already.
    bool clientEnded() { return m_client.state() == QProcess::NotRunning || m_client.waitForFinished(20000); }

    // Declared before the keyring that works in it: members are destroyed in reverse order, so the
    // directory outlives its user. cleanup() keeps the same order.
    std::unique_ptr<QTemporaryDir> m_dataHome;
    std::unique_ptr<CPromptingKeyring> m_keyring;
    // One process object serves all cases, and QProcess refuses to start while it is still
    // running, so cleanup() has to leave it ended.
    QProcess m_client;
};

void TestPromptingKeyring::init()
{
    // A keyring of its own for each case: none until one is created.
    m_dataHome = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dataHome->isValid());
    m_keyring = std::make_unique<CPromptingKeyring>(m_dataHome->path());
}

void TestPromptingKeyring::cleanup()
{
    // A case that failed early can leave the client blocked on its prompt. It is killed while the
    // keyring is still there, and the wait lets the state return to NotRunning.
    if (m_client.state() != QProcess::NotRunning) {
        m_client.kill();
        m_client.waitForFinished(5000);
    }
    // Covers a keyring that was never made, and one that the case itself has already ended, as
    // after the SIGABRT.
    if (m_keyring && m_keyring->isRunning())
        QVERIFY(m_keyring->stop());
    m_keyring.reset();
    m_dataHome.reset();
}

void TestPromptingKeyring::startClient(const QStringList& arguments, const QString& input)
{
    m_client.start(QStringLiteral("secret-tool"), arguments);
    QVERIFY2(m_client.waitForStarted(10000), qPrintable(m_client.errorString()));
    m_client.write(input.toUtf8());
    m_client.waitForBytesWritten(5000);
    // "secret-tool store" reads the secret from standard input up to its end, so it would go on
    // waiting if the channel stayed open.
    m_client.closeWriteChannel();
}

void TestPromptingKeyring::newKeyringPrompt_data()
{
    answeredOrCancelled();
}

void TestPromptingKeyring::newKeyringPrompt()
{
    QFETCH(bool, answered);
    // Started without a password and on an empty directory, so storing the first item has to ask
    // for a new keyring.
    QVERIFY(m_keyring->start());

    startClient(QStringList{QStringLiteral("store"), QStringLiteral("--label=Token")} + CPromptingKeyring::secretToolArguments(attributes), token);
    QVERIFY(m_keyring->waitForPrompt(CPromptingKeyring::EPrompt::NewKeyring));
    QVERIFY(answered ? m_keyring->answerNewKeyring(password) : m_keyring->cancelPrompt());
    QVERIFY(clientEnded());
    QCOMPARE(m_client.exitCode() == 0, answered);

    // Cancelling must turn down only the request; the keyring process has to survive it and still
    // answer the query below.
    QVERIFY(m_keyring->isRunning());
    const QList<CPromptingKeyring::SItem> items = m_keyring->items(attributes);
    if (!answered) {
        QVERIFY(items.isEmpty());
        return;
    }
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().label, QStringLiteral("Token"));
    QCOMPARE(items.first().attributes, attributes);
    // A missing secret becomes an empty string, which fails the comparison instead of
    // dereferencing an empty optional.
    QCOMPARE(items.first().secret.value_or(QString()), token);
    QCOMPARE(m_keyring->lookup(attributes).value_or(QString()), token);
}

void TestPromptingKeyring::unlockPrompt_data()
{
    answeredOrCancelled();
}

void TestPromptingKeyring::unlockPrompt()
{
    QFETCH(bool, answered);
    // A keyring with a password and the item, locked by a restart.
    QVERIFY(m_keyring->startUnlocked(password));
    QVERIFY(m_keyring->store(QStringLiteral("Token"), attributes, token));
    QVERIFY(m_keyring->restart());
    QList<CPromptingKeyring::SItem> items = m_keyring->items(attributes);
    QCOMPARE(items.size(), 1);
    // A locked item is still listed, only without its secret. This shows that the restart locked
    // it; an unlocked one would give the client no prompt to wait for.
    QVERIFY(!items.first().secret);

    startClient(QStringList{QStringLiteral("lookup")} + CPromptingKeyring::secretToolArguments(attributes));
    QVERIFY(m_keyring->waitForPrompt(CPromptingKeyring::EPrompt::Unlock));
    QVERIFY(answered ? m_keyring->answerUnlock(password) : m_keyring->cancelPrompt());
    QVERIFY(clientEnded());
    QCOMPARE(m_client.exitCode() == 0, answered);
    // The whole output is compared, so even a trailing newline after the token would fail.
    QCOMPARE(QString::fromUtf8(m_client.readAllStandardOutput()), answered ? token : QString());

    QVERIFY(m_keyring->isRunning());
    items = m_keyring->items(attributes);
    QCOMPARE(items.size(), 1);
    // The secret is now read by the test, not by the client: the answer unlocked the item for
    // both, and a cancel left it locked.
    QCOMPARE(items.first().secret.has_value(), answered);
    if (answered)
        QCOMPARE(*items.first().secret, token);
}

void TestPromptingKeyring::crashIsToldFromStop()
{
    QVERIFY(m_keyring->start());
    QVERIFY(m_keyring->stop());
    QVERIFY(!m_keyring->hasCrashed());

    // The same object is started again, so both endings are checked on one instance.
    QVERIFY(m_keyring->start());
    QCOMPARE(::kill(pid_t(m_keyring->processId()), SIGABRT), 0);
    // kill() returning 0 means only that the signal was sent; the process ends some time later.
    QVERIFY(m_keyring->waitForExit(10000));
    QVERIFY(m_keyring->hasCrashed());
    QVERIFY(!m_keyring->isRunning());
}

QTEST_GUILESS_MAIN(TestPromptingKeyring)
#include "test_prompting_keyring.moc"
