/*
 * Keeps a registry of named engines and hands log entries to them. The level slots gather their
 * parts into a list and call log, which notes the calling thread and runs QxtLoggerPrivate::log on
 * the thread that object lives in. The registry is guarded by one recursive mutex, which lets its
 * methods call one another and lets slots connected directly to their signals call back in. The
 * first loggerInstance call creates the logger, static destruction deletes it, and an atomic state
 * tells whether it may be used.
 */
#include "core/logging/QxtLogger.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <atomic>

#include "core/logging/LogFormat.h"
#include "core/logging/QxtBasicSTDLoggerEngine.h"
#include "core/logging/QxtLoggerEngine.h"
#include "core/logging/QxtLoggerPrivate.h"

namespace {

// Moves one way, None to Alive to Gone, so a destroyed logger is not mistaken for one not yet
// created.
enum class LoggerState { None, Alive, Gone };
std::atomic<LoggerState> s_state{LoggerState::None};
QxtLogger* s_logger = nullptr;

// Owns the logger until static destruction at process end.
struct LoggerHolder
{
    explicit LoggerHolder(QxtLogger* created)
        : logger(created)
    {
        // The pointer is set before the release store, so a thread that reads Alive with acquire
        // also sees it.
        s_logger = logger;
        s_state.store(LoggerState::Alive, std::memory_order_release);
    }
    ~LoggerHolder()
    {
        // Engines deleted with the logger find no logger to detach from.
        s_state.store(LoggerState::Gone, std::memory_order_release);
        s_logger = nullptr;
        delete logger;
    }
    QxtLogger* logger;
};

}  // namespace

QxtLogger::QxtLogger()
    : m_d(new QxtLoggerPrivate)
{
    m_d->setPublic(this);
    qRegisterMetaType<QxtLogger::LogLevel>("QxtLogger::LogLevel");
    qRegisterMetaType<QxtLogger::LogLevels>("QxtLogger::LogLevels");
    // Registered directly on this object, since existingInstance still returns null until the
    // holder has stored the pointer.
    addLoggerEngine(QStringLiteral("DEFAULT"), new QxtBasicSTDLoggerEngine);
    // Goes through the base setter, so Trace and Debug end up off, and Info and everything above
    // it on.
    setEngineMinimumLevel(QStringLiteral("DEFAULT"), InfoLevel);
}

QxtLogger::~QxtLogger()
{
    delete m_d;
}

QxtLogger* QxtLogger::loggerInstance()
{
    if (s_state.load(std::memory_order_acquire) == LoggerState::Gone) return nullptr;
    // Initialised once even when several threads arrive together; the thread that does it becomes
    // the one QxtLoggerPrivate lives in.
    static LoggerHolder holder(new QxtLogger);
    return existingInstance();
}

QxtLogger* QxtLogger::existingInstance()
{
    return s_state.load(std::memory_order_acquire) == LoggerState::Alive ? s_logger : nullptr;
}

void QxtLogger::log(QxtLogger::LogLevel level, const QList<QVariant>& args)
{
    // Taken here, because the lambda may run on another thread, where it would give the wrong id.
    const QString threadId = PN::Logging::currentThreadIdText();
    QxtLoggerPrivate* d = m_d;
    // Direct on the logger's thread; otherwise posted to it, so the caller
    // never waits for the writing and one thread's entries keep their order.
    QMetaObject::invokeMethod(
        d, [d, level, threadId, args] { d->log(level, threadId, args); }, Qt::AutoConnection);
}

// The first part is kept even if null, later null parts are dropped: a, null, b becomes the list
// a, b. The list overload is then chosen as the exact match. The mutex is held through that call,
// so on the logger's thread the entry is also written under it, which works because the mutex is
// recursive.
#define PN_QXT_LEVEL_SLOT_BODIES(name, level)                                                      \
    void QxtLogger::name(const QList<QVariant>& args) { log(level, args); }                        \
    void QxtLogger::name(const QVariant& message, const QVariant& msg1, const QVariant& msg2,      \
                         const QVariant& msg3, const QVariant& msg4, const QVariant& msg5,         \
                         const QVariant& msg6, const QVariant& msg7, const QVariant& msg8,         \
                         const QVariant& msg9)                                                     \
    {                                                                                              \
        QMutexLocker lock(&m_d->mutex);                                                            \
        QList<QVariant> args{message};                                                             \
        for (const QVariant* part : {&msg1, &msg2, &msg3, &msg4, &msg5, &msg6, &msg7, &msg8, &msg9}) \
            if (!part->isNull()) args.append(*part);                                               \
        name(args);                                                                                \
    }
PN_QXT_LEVEL_SLOT_BODIES(info, InfoLevel)
PN_QXT_LEVEL_SLOT_BODIES(trace, TraceLevel)
PN_QXT_LEVEL_SLOT_BODIES(warning, WarningLevel)
PN_QXT_LEVEL_SLOT_BODIES(error, ErrorLevel)
PN_QXT_LEVEL_SLOT_BODIES(debug, DebugLevel)
PN_QXT_LEVEL_SLOT_BODIES(critical, CriticalLevel)
PN_QXT_LEVEL_SLOT_BODIES(fatal, FatalLevel)
PN_QXT_LEVEL_SLOT_BODIES(write, WriteLevel)
#undef PN_QXT_LEVEL_SLOT_BODIES

QString QxtLogger::levelName(LogLevel level)
{
    switch (level) {
    case TraceLevel: return QStringLiteral("TraceLevel");
    case DebugLevel: return QStringLiteral("DebugLevel");
    case InfoLevel: return QStringLiteral("InfoLevel");
    case WarningLevel: return QStringLiteral("WarningLevel");
    case ErrorLevel: return QStringLiteral("ErrorLevel");
    case CriticalLevel: return QStringLiteral("CriticalLevel");
    case FatalLevel: return QStringLiteral("FatalLevel");
    case WriteLevel: return QStringLiteral("WriteLevel");
    case AllLevels: return QStringLiteral("AllLevels");
    default: return QStringLiteral("NoLevels");
    }
}

// Matches without regard to case but needs the whole name: INFOLEVEL gives InfoLevel, while info
// gives NoLevels. Passed on as a minimum level, NoLevels turns every level on.
QxtLogger::LogLevel QxtLogger::levelFromName(const QString& name)
{
    const QString lower = name.toLower();
    static const std::pair<QLatin1String, LogLevel> table[] = {
        {QLatin1String("alllevels"), AllLevels},         {QLatin1String("writelevel"), WriteLevel},
        {QLatin1String("fatallevel"), FatalLevel},       {QLatin1String("criticallevel"), CriticalLevel},
        {QLatin1String("errorlevel"), ErrorLevel},       {QLatin1String("warnlevel"), WarningLevel},
        {QLatin1String("infolevel"), InfoLevel},         {QLatin1String("debuglevel"), DebugLevel},
        {QLatin1String("tracelevel"), TraceLevel}};
    for (const auto& [text, level] : table) {
        if (lower == text) return level;
    }
    return NoLevels;
}

void QxtLogger::addLoggerEngine(const QString& engineName, QxtLoggerEngine* engine)
{
    QMutexLocker lock(&m_d->mutex);
    // A name in use or a null engine is refused; the engine stays the caller's.
    if (!engine || m_d->engines.contains(engineName)) return;
    // From here the registry owns the engine: removeLoggerEngine or the logger's end closes and
    // deletes it.
    m_d->engines.insert(engineName, engine);
    emit loggerEngineAdded(engineName);
}

// Hands ownership back to the caller with the output left as it was, neither closed nor deleted.
// Only this name is dropped; an engine registered under a second name stays there.
QxtLoggerEngine* QxtLogger::takeLoggerEngine(const QString& engineName)
{
    QMutexLocker lock(&m_d->mutex);
    const auto it = m_d->engines.constFind(engineName);
    if (it == m_d->engines.constEnd()) return nullptr;
    QxtLoggerEngine* engine = it.value();
    m_d->engines.erase(it);
    if (engine) emit loggerEngineRemoved(engineName);
    return engine;
}

void QxtLogger::removeLoggerEngine(const QString& engineName)
{
    QMutexLocker lock(&m_d->mutex);
    if (QxtLoggerEngine* engine = takeLoggerEngine(engineName)) {
        // Closed first, as ~QxtLoggerEngine does not do it. That destructor then calls
        // detachLoggerEngine, which drops any other names of the same engine.
        engine->closeOutput();
        delete engine;
    }
}

// Runs from the engine's base destructor, when the derived part is already gone, so only the
// address is compared and no virtual method may be called.
void QxtLogger::detachLoggerEngine(QxtLoggerEngine* engine)
{
    QMutexLocker lock(&m_d->mutex);
    // Collected beforehand, because takeLoggerEngine changes the hash.
    const QStringList names = m_d->engines.keys(engine);
    for (const QString& name : names) takeLoggerEngine(name);
}

bool QxtLogger::hasLoggerEngine(const QString& engineName) const
{
    QMutexLocker lock(&m_d->mutex);
    return m_d->engines.contains(engineName);
}

// Null for an unknown name. The lock covers the lookup alone and the registry keeps ownership, so
// the pointer holds only until the engine is removed.
QxtLoggerEngine* QxtLogger::loggerEngine(const QString& engineName) const
{
    QMutexLocker lock(&m_d->mutex);
    return m_d->engines.value(engineName);
}

QStringList QxtLogger::engineNames() const
{
    QMutexLocker lock(&m_d->mutex);
    return m_d->engines.keys();
}

QStringList QxtLogger::enabledEngineNames() const
{
    QMutexLocker lock(&m_d->mutex);
    QStringList names;
    for (auto it = m_d->engines.cbegin(); it != m_d->engines.cend(); ++it) {
        if (it.value() && it.value()->isEnabled()) names.append(it.key());
    }
    return names;
}

QStringList QxtLogger::enabledEngineNames(LogLevel level) const
{
    QMutexLocker lock(&m_d->mutex);
    QStringList names;
    for (auto it = m_d->engines.cbegin(); it != m_d->engines.cend(); ++it) {
        // isLevelEnabled tests for shared bits, so AllLevels finds engines with at least one level
        // on, and NoLevels finds none.
        if (it.value() && it.value()->isEnabled() && it.value()->isLevelEnabled(level)) names.append(it.key());
    }
    return names;
}

QStringList QxtLogger::disabledEngineNames() const
{
    QMutexLocker lock(&m_d->mutex);
    QStringList names;
    for (auto it = m_d->engines.cbegin(); it != m_d->engines.cend(); ++it) {
        if (it.value() && !it.value()->isEnabled()) names.append(it.key());
    }
    return names;
}

bool QxtLogger::isEngineEnabled(const QString& engineName) const
{
    QMutexLocker lock(&m_d->mutex);
    QxtLoggerEngine* engine = m_d->engines.value(engineName);
    // False for an unknown name too; hasLoggerEngine tells the cases apart.
    return engine && engine->isEnabled();
}

bool QxtLogger::isEngineLevelEnabled(const QString& engineName, LogLevel level) const
{
    QMutexLocker lock(&m_d->mutex);
    QxtLoggerEngine* engine = m_d->engines.value(engineName);
    return engine && engine->isLevelEnabled(level);
}

void QxtLogger::enableLoggerEngine(const QString& engineName)
{
    QMutexLocker lock(&m_d->mutex);
    if (QxtLoggerEngine* engine = m_d->engines.value(engineName)) {
        engine->enable();
        // Sent even if the engine was enabled already, and with the mutex held.
        emit loggerEngineEnabled(engineName);
    }
}

void QxtLogger::disableLoggerEngine(const QString& engineName)
{
    QMutexLocker lock(&m_d->mutex);
    if (QxtLoggerEngine* engine = m_d->engines.value(engineName)) {
        engine->disable();
        emit loggerEngineDisabled(engineName);
    }
}

void QxtLogger::openLoggerEngine(const QString& engineName)
{
    QMutexLocker lock(&m_d->mutex);
    // The engine opens its output under the mutex, so registry calls from other threads wait until
    // it returns.
    if (QxtLoggerEngine* engine = m_d->engines.value(engineName)) engine->openOutput();
}

void QxtLogger::closeLoggerEngine(const QString& engineName)
{
    QMutexLocker lock(&m_d->mutex);
    if (QxtLoggerEngine* engine = m_d->engines.value(engineName)) engine->closeOutput();
}

void QxtLogger::enableLevels(const QString& engineName, LogLevels levels)
{
    QMutexLocker lock(&m_d->mutex);
    if (QxtLoggerEngine* engine = m_d->engines.value(engineName)) engine->enableLevels(levels);
}

void QxtLogger::disableLevels(const QString& engineName, LogLevels levels)
{
    QMutexLocker lock(&m_d->mutex);
    if (QxtLoggerEngine* engine = m_d->engines.value(engineName)) engine->disableLevels(levels);
}

void QxtLogger::enableAllLevels(const QString& engineName)
{
    enableLevels(engineName, AllLevels);
}

void QxtLogger::disableAllLevels(const QString& engineName)
{
    disableLevels(engineName, AllLevels);
}

void QxtLogger::enableLevels(LogLevels levels)
{
    QMutexLocker lock(&m_d->mutex);
    for (QxtLoggerEngine* engine : std::as_const(m_d->engines)) {
        if (engine) engine->enableLevels(levels);
    }
}

void QxtLogger::disableLevels(LogLevels levels)
{
    QMutexLocker lock(&m_d->mutex);
    for (QxtLoggerEngine* engine : std::as_const(m_d->engines)) {
        if (engine) engine->disableLevels(levels);
    }
}

void QxtLogger::enableAllLevels()
{
    enableLevels(AllLevels);
}

void QxtLogger::disableAllLevels()
{
    disableLevels(AllLevels);
}

void QxtLogger::setEngineMinimumLevel(const QString& engineName, LogLevel level)
{
    QMutexLocker lock(&m_d->mutex);
    QxtLoggerEngine* engine = m_d->engines.value(engineName);
    if (!engine) return;
    engine->setLevelsEnabled(TraceLevel, level < DebugLevel);
    // The flags are powers of two in rising order, so comparing numbers works: with InfoLevel (4),
    // Debug (2) goes off, and Info (4) up to Write (128) go on. AllLevels (255) exceeds each flag
    // and turns everything off.
    for (LogLevel flag : {DebugLevel, InfoLevel, WarningLevel, ErrorLevel, CriticalLevel, FatalLevel, WriteLevel}) {
        engine->setLevelsEnabled(flag, level <= flag);
    }
}

void QxtLogger::setAllEnginesMinimumLevel(LogLevel level)
{
    QMutexLocker lock(&m_d->mutex);
    // setEngineMinimumLevel locks again for each name; the outer lock keeps other threads from
    // changing the set of engines meanwhile.
    const QStringList names = m_d->engines.keys();
    for (const QString& name : names) setEngineMinimumLevel(name, level);
}
