#pragma once
// Starts the built pendulo binary with a private environment (its own HOME,
// XDG directories and TMPDIR under one temporary root) and collects its exit
// code, standard output, standard error and log file. When the test that ran
// it has failed, the runner's end prints how the program ended and the end of
// what it wrote.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace PN::Test {

struct SProgramResult
{
    bool started = false;     // the process could be started
    bool finished = false;    // it ended within the time-out (else it was killed)
    bool crashed = false;     // ended by a signal
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QByteArray logText;       // contents of logFilePath() after the run (empty if none)
};

class CProgramRunner
{
public:
    // programPath empty: the pendulo binary of this build tree.
    explicit CProgramRunner(const QString& programPath = QString());
    ~CProgramRunner();

    static QString defaultProgramPath();

    // Private directories of this runner; the same for every run of it.
    QString rootDir() const;
    QString homeDir() const;
    QString configDir() const;   // XDG_CONFIG_HOME
    QString dataDir() const;     // XDG_DATA_HOME
    QString tempDir() const;     // TMPDIR
    // The log file the program writes by default (<data>/Pendulo/application.log).
    QString logFilePath() const;

    void setEnvironment(const QString& name, const QString& value);
    void unsetEnvironment(const QString& name);
    QProcessEnvironment environment() const;
    void setWorkingDirectory(const QString& dir);

    // Runs to completion (or kills after timeoutMs).
    SProgramResult run(const QStringList& arguments, int timeoutMs = 30000);

    // Asynchronous use: start, interact (signals, waiting for log lines), then finish.
    bool start(const QStringList& arguments);
    QProcess* process() const;
    qint64 processId() const;
    // Polls the log file (and output) until it contains text, the program
    // has ended without writing it, or the time-out passes.
    bool waitForLog(const QByteArray& text, int timeoutMs = 15000);
    bool waitForOutput(const QByteArray& text, int timeoutMs = 15000);
    // Standard output and error read so far by the waits above.
    QByteArray outputSoFar() const;
    void sendSignal(int signalNumber);
    // Waits for the end (killing after timeoutMs) and collects the result.
    SProgramResult finish(int timeoutMs = 15000);

private:
    bool hasEnded() const;
    void collectOutput();   // what the program wrote since the last call
    void reportWaitFailure(const QByteArray& text);
    QString endState() const;
    QString outputTails() const;   // the ends of stdout, stderr and the log

    QString m_programPath;
    std::unique_ptr<QTemporaryDir> m_root;
    QProcessEnvironment m_environment;
    QString m_workingDirectory;
    std::unique_ptr<QProcess> m_process;
    bool m_started = false;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

} // namespace PN::Test
