#pragma once
// The tray's application indicator, kept registered with the desktop's status
// notifier watcher.
// - The indicator library asks for the session bus and watches the watcher's
//   name in two separate requests. When the watcher is seen before the bus is
//   ready, its request for the watcher is refused without an answer, and the
//   library waits until the watcher's name changes hands: no icon for the run.
//   So while a watcher is on the bus and the item has not registered with it
//   within a few seconds, the item the library exported is registered here,
//   a few times at most for each watcher. (Making the indicator anew would
//   not do: the lost request keeps it alive with its objects on the bus, and
//   disposing of it early frees its menu server twice.)
// - The library adds an XEmbed status icon a moment after a watcher went away.
//   When another watcher takes over within that moment, the item registers
//   with it and the status icon would come as well: two icons. A status icon
//   is not added while the item is registered.
// Main thread only; GLib's callbacks run on the loop that drives Qt's events.
#include <QByteArray>
#include <QString>

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkMenu GtkMenu;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

class CTrayIndicator
{
public:
    // How long a watcher on the bus may go without the item's registration.
    static constexpr int kRegistrationWaitMs = 4000;
    // Registrations tried here for one watcher before giving up on it.
    static constexpr int kMaxAttempts = 3;

    // The icon file, the directory it lies in, and the item's menu.
    CTrayIndicator(const QByteArray& iconPath, const QByteArray& iconDirectory, GtkMenu* menu);
    ~CTrayIndicator();
    CTrayIndicator(const CTrayIndicator&) = delete;
    CTrayIndicator& operator=(const CTrayIndicator&) = delete;

    void setIcon(const QByteArray& path, const QByteArray& description);

private:
    struct Callbacks;
    friend struct Callbacks;

    void onWatcherAppeared(GDBusConnection* bus, const QString& owner);
    void onWatcherVanished();
    void onConnectionChanged(bool connected);
    // Empty failure: the call succeeded.
    void onItemAnswered(const QString& failure);
    void onRegistrationAnswered(const QString& failure);

    void armDeadline();
    void disarmDeadline();
    void checkRegistration();
    void attemptFailed(const QString& failure);
    // Registered with the watcher now on the bus, by the library or here.
    bool isRegistered() const;
    void cancelCalls();

    AppIndicator* m_indicator = nullptr;
    unsigned m_watchId = 0;
    unsigned m_deadline = 0;
    // The bus the library exported the item on, while a watcher is on it.
    GDBusConnection* m_bus = nullptr;
    // The calls of the attempt under way.
    GCancellable* m_calls = nullptr;
    QString m_watcherOwner;
    QByteArray m_itemPath;
    // For the watcher now on the bus.
    int m_attempts = 0;
    bool m_gaveUp = false;
};
