#pragma once
// The asynchronous way to a secret store: every call runs, in the order asked,
// on one "Secret Service thread" that owns the store (each call there is
// bounded), and its answer comes back on the caller's thread as a queued call
// of done. The caller never waits: the desktop's Secret Service may take up to
// its call time-out to answer, or wait for the user to unlock the keyring.
//
// The thread starts with the first call: a process that ends before asking (a
// second start handing over to the running one) has none to wait for, and its
// event loop never runs before the application object exists.
//
// The user answers a keyring's prompt once for every call asked meanwhile: when
// the user refuses, the calls asked before that answer came back are refused
// too, in the same way (to unlock, or to create a keyring), without asking
// again (every secret written at a sign-in shares the answer); calls asked
// later may ask anew.
//
// An answer is dropped when its context object is gone. finish (also run by the
// destructor) gives the queued calls a bounded time, delivers what came back and
// logs the writes left unconfirmed; later calls fail at once. Several owners
// wait at quit one after the other (the users' tokens, then the settings): the
// waits without a time given share one bound, so a call stuck on the keyring's
// prompt is waited for once.
#include "core/settings/CAbstractSecretStore.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QThread;

class CSecretStoreThread : public QObject
{
    Q_OBJECT

public:
    using LookupDone = std::function<void(const CAbstractSecretStore::SLookup&)>;
    using WriteDone = std::function<void(CAbstractSecretStore::Outcome)>;

    static constexpr int kDefaultQuitWaitMs = 3000;

    explicit CSecretStoreThread(std::shared_ptr<CAbstractSecretStore> store, int quitWaitMs = kDefaultQuitWaitMs);
    ~CSecretStoreThread() override;

    void lookup(const QString& name, QObject* context, LookupDone done);
    void store(const QString& name, const QString& label, const QString& value, QObject* context, WriteDone done);
    // An entry that was never there counts as removed.
    void remove(const QString& name, QObject* context, WriteDone done);

    // Calls asked and not answered yet.
    int pendingCount() const;

    // Waits at most timeoutMs for the calls asked so far and runs the answers
    // that came back; the thread goes on. true when every call was answered.
    bool waitForAnswers(int timeoutMs);
    // At quit: within what is left of the quit's bound (see quitWaitLeftMs).
    bool waitForAnswers() { return waitForAnswers(quitWaitLeftMs()); }

    // Waits at most timeoutMs for the queued calls (the program is ending), runs
    // the answers that came back and logs the writes that did not. true when
    // every call was answered. With no time left, calls still running are not
    // waited for and their answers are dropped.
    bool finish(int timeoutMs) { return finishWithin(timeoutMs, timeoutMs); }
    bool finish() { return finishWithin(quitWaitLeftMs(), m_quitWaitMs); }

private:
    struct SShared;
    // The user's refusal a call shares: to unlock (Refused) or to create (CreateRefused).
    using Refusal = std::optional<CAbstractSecretStore::Outcome>;
    struct SWorkDone
    {
        std::function<void()> answer;
        // Set when the user refused what the store asked.
        Refusal refusal;
    };
    // work runs on the thread and returns the answer to run here; it asks the
    // store only when not told that the user refused already. closed runs here
    // at once when the front has finished.
    using Work = std::function<SWorkDone(CAbstractSecretStore&, Refusal refusedAlready)>;
    template <typename Write>
    static SWorkDone answerWrite(const WriteDone& done, Refusal refusedAlready, Write write);
    void enqueue(const QString& writeName, QObject* context, Work work, const std::function<void()>& closed);
    void startThread();
    void deliver();
    // The quit's one bound starts with the first wait at quit that asks for it.
    int quitWaitLeftMs();
    // boundMs: the bound the log names.
    bool finishWithin(int timeoutMs, int boundMs);

    std::shared_ptr<SShared> m_shared;
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;
    int m_quitWaitMs;
    std::optional<QDeadlineTimer> m_quitDeadline;
    bool m_finished = false;
};
