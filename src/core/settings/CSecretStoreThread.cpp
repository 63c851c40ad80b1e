#include "core/settings/CSecretStoreThread.h"

#include "core/logging/Log.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <deque>
#include <vector>

namespace {
// A thread left waiting for a hung store at quit may still finish its call and
// use its objects, so they are never freed; this list keeps them reachable.
// The list itself is never destroyed either: a static vector's destructor
// runs at exit before the leak check and would leave them unreachable.
std::vector<std::pair<QThread*, QObject*>>& abandonedThreads()
{
    static auto* const threads = new std::vector<std::pair<QThread*, QObject*>>;
    return *threads;
}
} // namespace

struct CSecretStoreThread::SShared
{
    struct SAnswer
    {
        QPointer<QObject> context;
        std::function<void()> run;
    };

    std::shared_ptr<CAbstractSecretStore> store;
    QMutex mutex;
    // Guarded by mutex.
    std::deque<SAnswer> answers;
    QStringList writesInFlight;
    int pending = 0;
    // Calls are numbered as asked; those up to refusedThrough share a refusal.
    quint64 asked = 0;
    quint64 refusedThrough = 0;
    CAbstractSecretStore::Outcome refusal = CAbstractSecretStore::Outcome::Refused;
    // Set when the front ends: the thread then skips what is left and posts nothing.
    bool abandoned = false;
    CSecretStoreThread* front = nullptr;
};

CSecretStoreThread::CSecretStoreThread(std::shared_ptr<CAbstractSecretStore> store, int quitWaitMs)
    : m_shared(std::make_shared<SShared>()), m_quitWaitMs(quitWaitMs)
{
    m_shared->store = std::move(store);
    m_shared->front = this;
}

CSecretStoreThread::~CSecretStoreThread()
{
    finish();
}

int CSecretStoreThread::quitWaitLeftMs()
{
    if (!m_quitDeadline)
        m_quitDeadline = QDeadlineTimer(qMax(0, m_quitWaitMs));
    return int(m_quitDeadline->remainingTime());
}

int CSecretStoreThread::pendingCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->pending;
}

void CSecretStoreThread::enqueue(const QString& writeName, QObject* context, Work work,
                                 const std::function<void()>& closed)
{
    if (m_finished) {
        if (!writeName.isEmpty())
            logWarning(QStringLiteral("The secret store is closed: '%1' was not written").arg(writeName));
        closed();
        return;
    }
    startThread();
    quint64 number = 0;
    {
        QMutexLocker lock(&m_shared->mutex);
        ++m_shared->pending;
        number = ++m_shared->asked;
        if (!writeName.isEmpty())
            m_shared->writesInFlight.append(writeName);
    }
    const std::shared_ptr<SShared> shared = m_shared;
    QPointer<QObject> target(context);
    QMetaObject::invokeMethod(
        m_worker,
        [shared, writeName, target, number, work = std::move(work)] {
            Refusal refusedAlready;
            {
                QMutexLocker lock(&shared->mutex);
                if (shared->abandoned)
                    return;
                if (number <= shared->refusedThrough)
                    refusedAlready = shared->refusal;
            }
            SWorkDone done = shared->store ? work(*shared->store, refusedAlready) : SWorkDone();
            QMutexLocker lock(&shared->mutex);
            // Everything asked until the user's answer came back shares it.
            if (done.refusal && !refusedAlready) {
                shared->refusedThrough = shared->asked;
                shared->refusal = *done.refusal;
            }
            std::function<void()> answer = std::move(done.answer);
            --shared->pending;
            if (!writeName.isEmpty())
                shared->writesInFlight.removeOne(writeName);
            if (shared->abandoned)
                return;
            shared->answers.push_back({target, std::move(answer)});
            // Under the lock: the front cannot end between the check and the post.
            QMetaObject::invokeMethod(shared->front, [front = shared->front] { front->deliver(); },
                                      Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void CSecretStoreThread::startThread()
{
    if (m_thread)
        return;
    m_thread = new QThread;
    m_worker = new QObject;
    m_thread->setObjectName(QStringLiteral("Secret Service thread"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

void CSecretStoreThread::deliver()
{
    for (;;) {
        SShared::SAnswer answer;
        {
            QMutexLocker lock(&m_shared->mutex);
            if (m_shared->answers.empty())
                return;
            answer = std::move(m_shared->answers.front());
            m_shared->answers.pop_front();
        }
        if (answer.context && answer.run)
            answer.run();
    }
}

template <typename Write>
CSecretStoreThread::SWorkDone CSecretStoreThread::answerWrite(const WriteDone& done, Refusal refusedAlready, Write write)
{
    using Outcome = CAbstractSecretStore::Outcome;
    const Outcome outcome = refusedAlready ? *refusedAlready : write();
    const bool refused = outcome == Outcome::Refused || outcome == Outcome::CreateRefused;
    return {[done, outcome] { done(outcome); }, refused ? Refusal(outcome) : std::nullopt};
}

void CSecretStoreThread::lookup(const QString& name, QObject* context, LookupDone done)
{
    enqueue(
        QString(), context,
        [name, done](CAbstractSecretStore& store, Refusal refusedAlready) -> SWorkDone {
            using Status = CAbstractSecretStore::Status;
            const CAbstractSecretStore::SLookup found =
                refusedAlready ? CAbstractSecretStore::SLookup{Status::Refused, QString()} : store.lookup(name);
            return {[done, found] { done(found); },
                    found.status == Status::Refused ? Refusal(CAbstractSecretStore::Outcome::Refused) : std::nullopt};
        },
        [done] { done({CAbstractSecretStore::Status::Unavailable, QString()}); });
}

void CSecretStoreThread::store(const QString& name, const QString& label, const QString& value, QObject* context,
                               WriteDone done)
{
    enqueue(
        name, context,
        [name, label, value, done](CAbstractSecretStore& store, Refusal refusedAlready) -> SWorkDone {
            return answerWrite(done, refusedAlready, [&] { return store.store(name, label, value); });
        },
        [done] { done(CAbstractSecretStore::Outcome::Unavailable); });
}

void CSecretStoreThread::remove(const QString& name, QObject* context, WriteDone done)
{
    enqueue(
        name, context,
        [name, done](CAbstractSecretStore& store, Refusal refusedAlready) -> SWorkDone {
            return answerWrite(done, refusedAlready, [&] { return store.remove(name); });
        },
        [done] { done(CAbstractSecretStore::Outcome::Unavailable); });
}

bool CSecretStoreThread::waitForAnswers(int timeoutMs)
{
    if (m_finished || !m_thread)
        return true;
    // Runs after every call asked so far.
    const auto reached = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(m_worker, [reached] { reached->release(); }, Qt::QueuedConnection);
    const bool answered = reached->tryAcquire(1, qMax(0, timeoutMs));
    deliver();
    return answered;
}

bool CSecretStoreThread::finishWithin(int timeoutMs, int boundMs)
{
    if (m_finished)
        return true;
    m_finished = true;
    // Nothing was ever asked: no thread to end.
    if (!m_thread)
        return true;

    // An idle thread ends at once. With calls still running and no time left
    // (an earlier wait at quit spent it on them), nothing more is waited for,
    // and what they answer from now on is dropped.
    bool idle = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        idle = m_shared->pending == 0;
        if (!idle && timeoutMs <= 0)
            m_shared->abandoned = true;
    }
    // Queued behind every call asked so far.
    QMetaObject::invokeMethod(m_worker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    const bool ended = idle ? m_thread->wait() : timeoutMs > 0 && m_thread->wait(QDeadlineTimer(timeoutMs));

    QStringList unconfirmed;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->abandoned = true;
        unconfirmed = m_shared->writesInFlight;
    }
    // Answers that came back run now, while their owners still exist.
    deliver();

    if (ended) {
        delete m_worker;
        delete m_thread;
    } else {
        // A call is still waiting for the store; the thread ends with the
        // program, and what it holds stays with it.
        abandonedThreads().emplace_back(m_thread, m_worker);
        logWarning(QStringLiteral("The secret store did not answer within %1 ms at quit%2")
                       .arg(boundMs)
                       .arg(unconfirmed.isEmpty()
                                ? QString()
                                : QStringLiteral("; not confirmed: '%1'").arg(unconfirmed.join(QStringLiteral("', '")))));
    }
    m_worker = nullptr;
    m_thread = nullptr;
    return ended;
}
