#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit: the signal handler
// only writes one byte to a socket pair (async-signal-safe); the main thread
// reads it and calls QCoreApplication::quit(), so aboutToQuit runs the
// shut-down. SIGHUP comes when the terminal that started the program closes,
// and right after SIGTERM when a desktop session's scope ends.
#include <QObject>

class QSocketNotifier;

class CTerminationSignalHandler : public QObject
{
    Q_OBJECT

public:
    explicit CTerminationSignalHandler(QObject* parent = nullptr);
    // The signals keep the handler but are dropped from here on: the object
    // goes only as the process ends, and their default action would turn an
    // orderly exit into a death by signal (exit status 129 or 143).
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
    void handleSignal(int signalNumber);

    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
    // The quit is asked once; later signals only say that it goes on.
    bool m_quitting = false;
};
