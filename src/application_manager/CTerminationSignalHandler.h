#pragma once
// Turns SIGTERM and SIGINT into an orderly quit: the signal handler only
// writes one byte to a socket pair (async-signal-safe); the main thread reads
// it and calls QCoreApplication::quit(), so aboutToQuit runs the shut-down.
#include <QObject>

class QSocketNotifier;

class CTerminationSignalHandler : public QObject
{
    Q_OBJECT

public:
    explicit CTerminationSignalHandler(QObject* parent = nullptr);
    // Restores the default dispositions.
    ~CTerminationSignalHandler() override;

    // False when the socket pair or the handlers could not be set up (logged).
    bool isInstalled() const { return m_installed; }

    // From here on a termination signal ends the process at once with
    // exitCode instead of quitting through the event loop: while the fatal
    // error box is up nothing else would end a program nobody is watching.
    static void exitAtOnceOnSignal(int exitCode);

private slots:
    void onSignalReceived();

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};
