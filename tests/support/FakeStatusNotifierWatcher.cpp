/*
 * Plays the desktop panel for a tray item over a private bus connection. A registration stores the
 * item's bus name and object path, and later queries are addressed to that pair. Reading the menu
 * or clicking first fetches the item's properties to find the menu's path, then calls the menu
 * object there, so both take two round trips. Calls go through one helper that keeps events
 * running while it waits and turns a failure into an empty optional. Wait for an item before
 * querying it.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>

namespace PN::Test {

namespace {

const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
constexpr int kCallTimeoutMs = 20000;

// (ia{sv}av): id, properties, children each wrapped in a variant.
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEntry& entry)
{
    // The reads must follow the wire order. Children arrive as variants holding the same
    // structure, so each is unwrapped and read by this operator again, down to entries whose child
    // array is empty. Children are appended, so entry should start out fresh.
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant wrapped;
        argument >> wrapped;
        DBusMenuEntry child;
        qvariant_cast<QDBusArgument>(wrapped.variant()) >> child;
        entry.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(QObject* parent, const QString& connectionName)
    : QObject(parent), m_connectionName(connectionName),
      m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    stop();
    m_bus.unregisterObject(kWatcherPath);
    // This drops the connection's name only; the link itself closes once the last QDBusConnection
    // copy, m_bus included, is gone.
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeStatusNotifierWatcher::exportWatcher()
{
    const auto exported = QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals
                          | QDBusConnection::ExportAllProperties;
    return m_bus.isConnected() && m_bus.registerObject(kWatcherPath, this, exported);
}

bool FakeStatusNotifierWatcher::start()
{
    // The object is exported before the name is taken, so a client that reacts to the name
    // appearing already finds the watcher at its path.
    return exportWatcher() && m_bus.registerService(kWatcherName);
}

bool FakeStatusNotifierWatcher::startQueued()
{
    if (!exportWatcher())
        return false;
    const auto reply = m_bus.interface()->registerService(kWatcherName, QDBusConnectionInterface::QueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    // Being queued counts as success: true may mean that another watcher still owns the name and
    // this one is waiting for it.
    return reply.isValid() && reply.value() != QDBusConnectionInterface::ServiceNotRegistered;
}

void FakeStatusNotifierWatcher::stop()
{
    // Gives up the name only; the object stays exported until the destructor.
    m_bus.unregisterService(kWatcherName);
}

QStringList FakeStatusNotifierWatcher::registeredItems() const
{
    if (m_itemService.isEmpty())
        return {};
    return {m_itemService + m_itemPath};
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
{
    // One item is remembered, so a later registration replaces it. QtDBus fills in message itself;
    // it is not an argument the caller sends. A call from ":1.42" with "/Item" is stored as
    // ":1.42" and "/Item", while "org.example.Tray" is stored with the default path
    // "/StatusNotifierItem".
    ++m_registrations;
    // An item names either its object path (on the caller's connection) or a bus name.
    if (service.startsWith(QLatin1Char('/'))) {
        m_itemService = message.service();
        m_itemPath = service;
    } else {
        m_itemService = service;
        m_itemPath = QStringLiteral("/StatusNotifierItem");
    }
    emit StatusNotifierItemRegistered(m_itemService + m_itemPath);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&)
{
}

bool FakeStatusNotifierWatcher::waitForItem(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !m_itemService.isEmpty(); }, timeoutMs);
}

std::optional<QDBusMessage> FakeStatusNotifierWatcher::call(const QDBusMessage& message)
{
    QDBusPendingCall pending = m_bus.asyncCall(message, kCallTimeoutMs);
    // The extra second lets the bus call's own time-out fire first, so a silent item ends as an
    // error reply that is logged below.
    if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, kCallTimeoutMs + 1000))
        return std::nullopt;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning("D-Bus call %s failed: %s", qPrintable(message.member()), qPrintable(reply.errorMessage()));
        return std::nullopt;
    }
    return reply;
}

std::optional<QVariantMap> FakeStatusNotifierWatcher::itemProperties()
{
    if (m_itemService.isEmpty())
        return std::nullopt;
    auto message = QDBusMessage::createMethodCall(m_itemService, m_itemPath,
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("GetAll"));
    message << kItemInterface;
    const auto reply = call(message);
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    QVariantMap properties;
    qvariant_cast<QDBusArgument>(reply->arguments().constFirst()) >> properties;
    return properties;
}

QString FakeStatusNotifierWatcher::iconName()
{
    const auto properties = itemProperties();
    // Empty both when the query failed and when the item has no such property.
    return properties ? properties->value(QStringLiteral("IconName")).toString() : QString();
}

std::optional<QString> FakeStatusNotifierWatcher::menuPath()
{
    const auto properties = itemProperties();
    if (!properties)
        return std::nullopt;
    const QVariant menu = properties->value(QStringLiteral("Menu"));
    // Items may send the path as a D-Bus object path or as a plain string. A missing property
    // gives an empty string here, which menu() and click() treat like a failed query.
    if (menu.canConvert<QDBusObjectPath>() && menu.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return menu.value<QDBusObjectPath>().path();
    return menu.toString();
}

std::optional<QList<DBusMenuEntry>> FakeStatusNotifierWatcher::menu()
{
    const auto path = menuPath();
    if (!path || path->isEmpty())
        return std::nullopt;
    auto message = QDBusMessage::createMethodCall(m_itemService, *path, kMenuInterface, QStringLiteral("GetLayout"));
    // Asks from the root (0), at unlimited depth (-1), for all properties (empty list). The reply
    // holds a revision number and then the layout, hence argument 1 below.
    message << 0 << -1 << QStringList();
    const auto reply = call(message);
    if (!reply || reply->arguments().size() < 2)
        return std::nullopt;
    DBusMenuEntry root;
    qvariant_cast<QDBusArgument>(reply->arguments().at(1)) >> root;
    return root.children;
}

bool FakeStatusNotifierWatcher::click(int entryId)
{
    const auto path = menuPath();
    if (!path || path->isEmpty())
        return false;
    auto message = QDBusMessage::createMethodCall(m_itemService, *path, kMenuInterface, QStringLiteral("Event"));
    // The types form the call's signature, "isvu": the QDBusVariant wrapper makes the data a
    // variant instead of a bare int, and the cast keeps the 64-bit time from going out as "x".
    message << entryId << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0)))
            << uint(QDateTime::currentSecsSinceEpoch());
    // True means the menu answered the event, not that the entry's action has finished.
    return call(message).has_value();
}

} // namespace PN::Test
