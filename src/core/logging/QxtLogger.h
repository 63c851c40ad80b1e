#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QxtLoggerEngine;
class QxtLoggerPrivate;

// The process-wide logger: a registry of named engines, each accepting a set of
// levels. Entries may come from any thread; they are written on the logger's
// own thread (the thread of the first loggerInstance() call).
class QxtLogger : public QObject
{
    Q_OBJECT

public:
    enum LogLevel
    {
        NoLevels = 0,
        TraceLevel = 1 << 0,
        DebugLevel = 1 << 1,
        InfoLevel = 1 << 2,
        WarningLevel = 1 << 3,
        ErrorLevel = 1 << 4,
        CriticalLevel = 1 << 5,
        FatalLevel = 1 << 6,
        WriteLevel = 1 << 7,
        AllLevels = TraceLevel | DebugLevel | InfoLevel | WarningLevel | ErrorLevel | CriticalLevel
                    | FatalLevel | WriteLevel
    };
    Q_DECLARE_FLAGS(LogLevels, LogLevel)
    Q_FLAG(LogLevels)

    ~QxtLogger() override;

    // Created on first use; null once destroyed at process end.
    static QxtLogger* loggerInstance();

    static QString levelName(LogLevel level);
    static LogLevel levelFromName(const QString& name);

    void addLoggerEngine(const QString& engineName, QxtLoggerEngine* engine);
    QxtLoggerEngine* takeLoggerEngine(const QString& engineName);
    void removeLoggerEngine(const QString& engineName);
    void detachLoggerEngine(QxtLoggerEngine* engine);

    bool hasLoggerEngine(const QString& engineName) const;
    QxtLoggerEngine* loggerEngine(const QString& engineName) const;
    QStringList engineNames() const;
    QStringList enabledEngineNames() const;
    QStringList enabledEngineNames(LogLevel level) const;
    QStringList disabledEngineNames() const;
    bool isEngineEnabled(const QString& engineName) const;
    bool isEngineLevelEnabled(const QString& engineName, LogLevel level) const;

    void enableLoggerEngine(const QString& engineName);
    void disableLoggerEngine(const QString& engineName);
    void openLoggerEngine(const QString& engineName);
    void closeLoggerEngine(const QString& engineName);

    void enableLevels(const QString& engineName, LogLevels levels);
    void disableLevels(const QString& engineName, LogLevels levels);
    void enableAllLevels(const QString& engineName);
    void disableAllLevels(const QString& engineName);
    void enableLevels(LogLevels levels);
    void disableLevels(LogLevels levels);
    void enableAllLevels();
    void disableAllLevels();
    void setEngineMinimumLevel(const QString& engineName, LogLevel level);
    void setAllEnginesMinimumLevel(LogLevel level);

signals:
    void loggerEngineAdded(const QString& engineName);
    void loggerEngineRemoved(const QString& engineName);
    void loggerEngineEnabled(const QString& engineName);
    void loggerEngineDisabled(const QString& engineName);

public slots:
    // Hands one entry over: written before returning on the logger's thread,
    // queued from any other thread.
    void log(QxtLogger::LogLevel level, const QList<QVariant>& args);

    // One slot per level, as a list and as one to ten separate parts (moc
    // makes a method for every count of the defaulted parts).
#define PN_QXT_LEVEL_SLOTS(name)                                                                   \
    void name(const QList<QVariant>& args);                                                        \
    void name(const QVariant& message, const QVariant& msg1 = QVariant(),                          \
              const QVariant& msg2 = QVariant(), const QVariant& msg3 = QVariant(),                \
              const QVariant& msg4 = QVariant(), const QVariant& msg5 = QVariant(),                \
              const QVariant& msg6 = QVariant(), const QVariant& msg7 = QVariant(),                \
              const QVariant& msg8 = QVariant(), const QVariant& msg9 = QVariant());
    PN_QXT_LEVEL_SLOTS(info)
    PN_QXT_LEVEL_SLOTS(trace)
    PN_QXT_LEVEL_SLOTS(warning)
    PN_QXT_LEVEL_SLOTS(error)
    PN_QXT_LEVEL_SLOTS(debug)
    PN_QXT_LEVEL_SLOTS(critical)
    PN_QXT_LEVEL_SLOTS(fatal)
    PN_QXT_LEVEL_SLOTS(write)
#undef PN_QXT_LEVEL_SLOTS

private:
    friend class QxtLoggerEngine;
    QxtLogger();
    // The logger while it lives, without creating it.
    static QxtLogger* existingInstance();

    QxtLoggerPrivate* m_d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QxtLogger::LogLevels)
Q_DECLARE_METATYPE(QxtLogger::LogLevel)
Q_DECLARE_METATYPE(QxtLogger::LogLevels)
