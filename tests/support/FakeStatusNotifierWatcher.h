#pragma once
// The desktop's side of the tray on the test's session bus: owns
// "org.kde.StatusNotifierWatcher", takes the item's registration and then reads
// the item as a panel would: its properties (the icon) and its
// "com.canonical.dbusmenu" layout, and sends "clicked" events to menu entries.
// The item may live in this very process (its GDBus replies come from the GLib
// loop that runs Qt's events), so every call is asynchronous and awaited while
// events are processed.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace PN::Test {

// One entry of a dbusmenu layout.
struct DBusMenuEntry
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuEntry> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    // Absent properties take the protocol's defaults.
    bool isVisible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
    bool isEnabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
    bool isSeparator() const { return properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator"); }
    QString iconName() const { return properties.value(QStringLiteral("icon-name")).toString(); }
};

class FakeStatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    // Each watcher of a test has a connection of its own, named here.
    explicit FakeStatusNotifierWatcher(QObject* parent = nullptr,
                                       const QString& connectionName = QStringLiteral("pn-tray-watcher"));
    ~FakeStatusNotifierWatcher() override;

    // Exports the watcher and takes its name; false when the name is taken.
    bool start();
    // Exports the watcher and queues for its name, which it gets at once when
    // the watcher holding it leaves (as a second panel takes over).
    bool startQueued();
    // Leaves the name.
    void stop();

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // "<bus name><object path>" of every registered item.
    QStringList registeredItems() const;
    // RegisterStatusNotifierItem calls taken.
    int registrations() const { return m_registrations; }

    // Waits until an item registered; false after the time-out.
    bool waitForItem(int timeoutMs = 20000);
    // The org.kde.StatusNotifierItem properties of the registered item.
    std::optional<QVariantMap> itemProperties();
    QString iconName();
    // The entries below the menu's root; nullopt when the call failed.
    std::optional<QList<DBusMenuEntry>> menu();
    // Sends a "clicked" event to the entry; false when the call failed.
    bool click(int entryId);

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& service);

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    std::optional<QDBusMessage> call(const QDBusMessage& message);
    std::optional<QString> menuPath();

    bool exportWatcher();

    QString m_connectionName;
    QDBusConnection m_bus;
    int m_registrations = 0;
    QString m_itemService;
    QString m_itemPath;
};

} // namespace PN::Test
