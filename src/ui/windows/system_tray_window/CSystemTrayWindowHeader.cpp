#include "ui/windows/system_tray_window/CSystemTrayWindowHeader.h"

#include "core/common/UrlJoin.h"
#include "core/logging/Log.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/widgets/CFeedbackButton.h"
#include "ui/widgets/CFeedbackLabel.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QSvgWidget>
#include <QUrl>

using PN::Ui::Config::Id;

namespace {

const QString kImages = QStringLiteral(":/images/system_tray_window/");

struct SMenuEntry
{
    int id;
    QString text;
};

// Translated once per process, when the first header is built.
const std::vector<SMenuEntry>& menuEntries()
{
    static const std::vector<SMenuEntry> entries = [] {
        const QString name = QStringLiteral("Pendulo");
        auto tr = [](const char* text) { return CSystemTrayWindowHeader::tr(text); };
        return std::vector<SMenuEntry>{
            {Id::Preferences, tr("Preferences…")},
            {Id::AccountSettings, tr("Account Settings…")},
            {Id::TakeTour, tr("Take a Tour…")},
            {Id::GetSupport, tr("Get Support…")},
            {-1, QString()},
            {Id::ForceSync, tr("Force Sync")},
            {Id::CheckForUpdates, tr("Check for Updates…")},
            {Id::About, tr("About %1").arg(name)},
            {-1, QString()},
            {Id::SignOut, tr("Sign Out")},
            {Id::Quit, tr("Quit %1").arg(name)},
        };
    }();
    return entries;
}

const QString& offlineBadgeStyleSheet()
{
    static const QString sheet = QStringLiteral("#c_offlineModeIndicator { ")
        + QStringList{QStringLiteral("color: white"), QStringLiteral("background-color: transparent"),
                      QStringLiteral("font-family: Helvetica Bold")}
              .join(QStringLiteral("; "))
        + QStringLiteral("}");
    return sheet;
}

CFeedbackButton* iconButton(QWidget* parent, const QSize& iconSize, const QString& text)
{
    auto* button = new CFeedbackButton(parent, QString(), 10, QColor(), QColor(), QColor(), QColor(), 3);
    button->setFixedIconSize(iconSize);
    button->setAccessibilityText(text);
    return button;
}

} // namespace

CSystemTrayWindowHeader::CSystemTrayWindowHeader(QWidget* parent, const Deps& deps)
    : CCustomWidget(parent)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("c_header"));
    setFixedSize(parent->width(), kHeaderHeight);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 0, 16, 0);
    layout->setAlignment(Qt::AlignVCenter);

    m_webButton = iconButton(this, QSize(17, 17), tr("Open Web App"));
    m_desktopButton = iconButton(this, QSize(20, 16), tr("Open Desktop App"));
    layout->addWidget(m_webButton);
    layout->addWidget(m_desktopButton);
    layout->addStretch(1);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 32, 0);
    status->setSpacing(6);
    m_statusCaption = new CFeedbackLabel(this);
    m_statusCaption->setText(tr("Recently Tracked"));
    m_statusCaption->setStyleSheet(QStringLiteral(
        "font-family: Helvetica; font-size: 11px; color: #90959c; background-color: transparent;"));
    m_offlineCircle = new QSvgWidget(kImages + QStringLiteral("offline_circle_icon_orange.svg"), this);
    m_offlineCircle->setStyleSheet(QStringLiteral("background-color: transparent;"));
    m_offlineCircle->setFixedSize(26, 26);
    m_offlineBadge = new CFeedbackLabel(this);
    m_offlineBadge->setObjectName(QStringLiteral("c_offlineModeIndicator"));
    m_offlineBadge->setText(tr("OFFLINE MODE"));
    m_offlineBadge->resize(40, 20);
    m_offlineBadge->setToolTip(tr("You are currently offline. %1 will\nsync your offline data once your connection\nis "
                                  "restored.")
                                   .arg(QCoreApplication::applicationName()));
    m_offlineBadge->setStyleSheet(offlineBadgeStyleSheet());
    status->addWidget(m_statusCaption);
    status->addWidget(m_offlineCircle);
    status->addWidget(m_offlineBadge);
    layout->addLayout(status);
    layout->addStretch(1);

    m_cogButton = iconButton(this, QSize(27, 16), tr("Show Context Menu"));
    layout->addWidget(m_cogButton, 0, Qt::AlignRight);

    connect(m_webButton, &CFeedbackButton::clicked, this, &CSystemTrayWindowHeader::openWebApp);
    connect(m_desktopButton, &CFeedbackButton::clicked, this, [this] {
        emit menuItemClicked(m_deps.get<CUser>()->isAuthenticated() ? Id::ViewProjectList : Id::SignIn);
    });
    connect(m_cogButton, &CFeedbackButton::clicked, this, &CSystemTrayWindowHeader::popUpMenu);
    auto refreshLook = [this] {
        updateAppearance();
        updateMenuItems();
    };
    connect(m_deps.get<CUser>().get(), &CUser::authenticatedChanged, this, refreshLook);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, refreshLook);
    connect(m_deps.get<CAbstractProjectList>().get(), &CAbstractProjectList::countChanged, this,
            &CSystemTrayWindowHeader::updateMenuItems);
    connect(m_deps.get<CAbstractTrackingManager>().get(), &CAbstractTrackingManager::trackingChanged, this,
            [this](bool on) {
                m_statusCaption->setText(on ? tr("Tracking Right Now") : tr("Recently Tracked"));
                updateMenuItems();
            });

    updateAppearance();
    createMenu();
    updateMenuItems();
}

void CSystemTrayWindowHeader::updateAppearance()
{
    const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
    const bool signedIn = m_deps.get<CUser>()->isAuthenticated();
    if (available)
        setStyleSheet(QStringLiteral("CSystemTrayWindowHeader {background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1,"
                                     "stop: 0.00 #ebe6e2,stop: 0.85 #fdf9ff,stop: 1.00 #f8f8f8); }"));
    else
        setStyleSheet(QStringLiteral("CSystemTrayWindowHeader { background-color: #f6c584; }"));
    m_statusCaption->setVisible(available && signedIn);
    m_offlineCircle->setVisible(!available);
    m_offlineBadge->setVisible(!available);

    const QString look = available ? QString() : QStringLiteral("_offline");
    const struct
    {
        CFeedbackButton* button;
        const char* name;
    } buttons[] = {{m_webButton, "web_icon"}, {m_desktopButton, "desktop_icon"}, {m_cogButton, "cog_icon"}};
    for (const auto& entry : buttons) {
        const QString base = kImages + QLatin1StringView(entry.name) + look;
        // An SVG file replaces the one the icon had for the same mode.
        entry.button->setIconFile(base + QStringLiteral(".svg"));
        entry.button->setHoverIconFile(base + QStringLiteral("_hovered.svg"));
    }
    if (layout())
        layout()->update();
}

void CSystemTrayWindowHeader::updateMenuItems()
{
    auto user = m_deps.get<CUser>();
    const bool signedIn = user->isAuthenticated();
    const bool tracking = m_deps.get<CAbstractTrackingManager>()->isTracking();
    const bool online = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable() && !user->isOffline();
    if (QAction* action = m_actions.value(Id::AccountSettings))
        action->setVisible(signedIn);
    if (QAction* action = m_actions.value(Id::SignOut))
        action->setVisible(signedIn && !tracking);
    if (QAction* action = m_actions.value(Id::CheckForUpdates))
        action->setEnabled(online);
    if (QAction* action = m_actions.value(Id::ForceSync))
        action->setEnabled(online);
}

void CSystemTrayWindowHeader::createMenu()
{
    for (const SMenuEntry& entry : menuEntries()) {
        if (entry.id == -1) {
            m_menu.addSeparator();
            continue;
        }
        auto* action = new QAction(entry.text, &m_menu);
        action->setProperty("id", entry.id);
        m_actions.insert(entry.id, action);
        m_menu.addAction(action);
        connect(action, &QAction::triggered, this, [this, action] { onMenuActionTriggered(action); });
    }
}

void CSystemTrayWindowHeader::onMenuActionTriggered(const QAction* action)
{
    const int id = action->property("id").toInt();
    if (m_actions.contains(id))
        emit menuItemClicked(Id(id));
}

void CSystemTrayWindowHeader::openWebApp()
{
    const QUrl url(Util::joinUrl(PN::Ui::Config::webAppUrl(), QStringLiteral("/app/projects")));
    if (!QDesktopServices::openUrl(url))
        logError(QStringLiteral("Failed to open web client"));
}

void CSystemTrayWindowHeader::popUpMenu()
{
    const QPoint corner = mapToGlobal(QPoint(0, 0)) + m_cogButton->pos()
        + QPoint(m_cogButton->width() / 2, m_cogButton->height() / 2);
    m_menu.popup(corner);
}
