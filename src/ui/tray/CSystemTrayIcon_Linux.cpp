// GTK's headers come first: Qt's "signals" macro would break GIO's.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include <gtk/gtk.h>

#include "ui/tray/CSystemTrayIcon_Linux.h"
#include "ui/tray/CTrayIndicator.h"
#include "ui/tray/PanelLoss.h"

#include "core/logging/Log.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/projects/CAbstractWorkLog.h"
#include "core/projects/ProjectListSorting.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTemporaryFile>

#include <array>
#include <vector>

using PN::Ui::Config::Id;

namespace {

// GTK serves the tray menu only, which draws without OpenGL. GDK would probe
// GLX when it opens the display, loading the OpenGL driver (with Mesa's
// software renderer and LLVM, tens of megabytes) into the process; GDK_GL
// switches that off. Set for GTK's start only, so that no program started
// from here (the browser) inherits it; a value the user set stays.
bool initGtkWithoutOpenGl()
{
    const bool ownSetting = !qEnvironmentVariableIsSet("GDK_GL");
    if (ownSetting)
        qputenv("GDK_GL", "disable");
    // gtk_init_check reports a display it cannot open by returning false, where gtk_init would end
    // the process; show() relies on that to go on without an icon.
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (ownSetting)
        qunsetenv("GDK_GL");
    return opened;
}

// Without a status-notifier host the indicator falls back to a status icon,
// and that fallback looks the indicator's icon directory up in the icon
// theme's search path, reading past the end of the list when the directory is
// not in it (a crash or a stray match). Listed beforehand, it is found.
void listIconDirectory(const QByteArray& directory)
{
    GtkIconTheme* const theme = gtk_icon_theme_get_default();
    if (!theme || directory.isEmpty())
        return;
    gchar** paths = nullptr;
    gint count = 0;
    gtk_icon_theme_get_search_path(theme, &paths, &count);
    // The comparison is byte for byte, and a directory found in the list is not appended a second
    // time. The list is a copy that belongs to this function, hence the g_strfreev.
    bool listed = false;
    for (gint i = 0; i < count && !listed; ++i)
        listed = directory == paths[i];
    g_strfreev(paths);
    if (!listed)
        gtk_icon_theme_append_search_path(theme, directory.constData());
}

// The fixed items in the order they are created.
enum Fixed {
    ProjectsEnd,  // label-less: separates the recent projects from the commands
    ChangeDescription,
    SeparatorAfterDescription,
    ViewProjectList,
    AddManualEntry,
    TakeTour,
    GetSupport,
    SeparatorBeforePreferences,
    Preferences,
    AccountSettings,
    SeparatorBeforeSignIn,
    SignIn,
    SignOut,
    SeparatorBeforeUpdates,
    ForceSync,
    CheckForUpdates,
    About,
    SeparatorBeforeQuit,
    Quit,
    FixedCount
};

// The order on screen, which differs from the enum: ForceSync and About are created late but stand
// among the commands further up. Every enumerator has to appear here once. One left out would
// leave a zero at the end of the array, which is ProjectsEnd, so that item would be appended twice
// and the missing one never.
constexpr std::array<Fixed, FixedCount> kMenuOrder = {
    ProjectsEnd, ChangeDescription, SeparatorAfterDescription, ViewProjectList, AddManualEntry,
    TakeTour, GetSupport, ForceSync, SeparatorBeforePreferences, Preferences,
    AccountSettings, About, SeparatorBeforeSignIn, SignIn, SignOut,
    SeparatorBeforeUpdates, CheckForUpdates, SeparatorBeforeQuit, Quit};

// ProjectsEnd is not listed, although it separates too: buildMenu() makes it an ordinary menu
// item, and setLabels() gives it no text.
bool isSeparator(Fixed item)
{
    return item == SeparatorAfterDescription || item == SeparatorBeforePreferences || item == SeparatorBeforeSignIn
           || item == SeparatorBeforeUpdates || item == SeparatorBeforeQuit;
}

// The command of each item that sends one; "Check for Updates…" sends none.
constexpr std::array<std::pair<Fixed, Id>, 12> kCommands = {{
    {ChangeDescription, Id::ChangeActivityDescription},
    {ViewProjectList, Id::ViewProjectList},
    {AddManualEntry, Id::AddManualTimeEntry},
    {TakeTour, Id::TakeTour},
    {GetSupport, Id::GetSupport},
    {Preferences, Id::Preferences},
    {AccountSettings, Id::AccountSettings},
    {ForceSync, Id::ForceSync},
    {About, Id::About},
    {SignIn, Id::SignIn},
    {SignOut, Id::SignOut},
    {Quit, Id::Quit},
}};

// The values index both kIconResources and Private::iconFiles, so the three must keep the same
// order.
enum IconFile { Regular, Tracking, RegularDimmed, TrackingDimmed, IconCount };

const std::array<QString, IconCount> kIconResources = {
    QStringLiteral("://res/linux/application_indicator/regular-icon.svg"),
    QStringLiteral("://res/linux/application_indicator/tracking-icon.svg"),
    QStringLiteral("://res/linux/application_indicator/regular-icon-dimmed.svg"),
    QStringLiteral("://res/linux/application_indicator/tracking-icon-dimmed.svg"),
};

// Names under which each recent-project item carries its project id and its tracked flag;
// updateProjectMenuItemList() attaches them and activate() reads them back.
const char* const kProjectIdKey = "_project_id_property_menu_item";
const char* const kTrackedKey = "_is_tracked_project_property_menu_item";
constexpr int kMaxRecentProjects = 5;
// The width limit grows with the desktop's font: at 13 pixels a name may take 30 * 13 = 390 pixels
// before it is cut.
constexpr int kElideWidthInFontPixels = 30;

// The one tray icon of the process, for GTK's activation handler.
CSystemTrayIcon_Linux* g_trayIcon = nullptr;

QString elidedProjectName(const QString& name)
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // QFontInfo gives the size of the font really used; QFont::pixelSize() would be -1 for a font
    // set in points, and the width negative.
    const int width = kElideWidthInFontPixels * QFontInfo(font).pixelSize();
    return QFontMetrics(font).elidedText(name, Qt::ElideRight, width);
}

} // namespace

// Everything that belongs to GTK, kept out of the header so that its users need no GTK types. The
// pointers stay null when GTK did not start, and the update methods test them before they touch a
// widget.
struct CSystemTrayIcon_Linux::Private
{
    explicit Private(const Deps& deps) : deps(deps) {}

    ~Private()
    {
        // The handlers hold pointers into ids: no item may outlive them. The
        // indicator holds the menu's last reference.
        if (menu)
            gtk_widget_destroy(menu);
        // Done by hand because members are destroyed in reverse order: iconFiles, declared last,
        // would otherwise delete the files while the indicator still names them.
        indicator.reset();
    }

    Deps deps;
    // Indexed by Fixed. The menu owns these widgets once they are appended; they live as long as
    // it does.
    std::array<GtkWidget*, FixedCount> fixed{};
    GtkWidget* menu = nullptr;
    // The recent-project items now in the menu, in menu order. The menu owns them; the addresses
    // serve to tell them from the fixed items at the next rebuild.
    std::vector<GtkWidget*> projectItems;
    // Every id handed to a handler stays here for the life of the icon.
    QList<std::shared_ptr<unsigned>> ids;
    std::unique_ptr<CTrayIndicator> indicator;
    PN::Api::ProjectId selectedProjectId = 0;
    // An entry is null when its resource could not be copied. Destroying a QTemporaryFile removes
    // the file from the disk.
    std::array<std::unique_ptr<QTemporaryFile>, IconCount> iconFiles;

    void connectActivate(GtkWidget* item, unsigned id)
    {
        // Each id gets its own heap block, because GTK keeps the bare address. Growing the list
        // moves the shared pointers but not the numbers they point to.
        ids.append(std::make_shared<unsigned>(id));
        g_signal_connect_data(item, "activate", G_CALLBACK(&CSystemTrayIcon_Linux::onActivate), ids.last().get(),
                              nullptr, GConnectFlags(0));
    }

    QByteArray iconPath(IconFile file) const
    {
        // Encoded as the file system expects it, for GTK's C interface; empty when the icon has no
        // file.
        return iconFiles[file] ? QFile::encodeName(iconFiles[file]->fileName()) : QByteArray();
    }
};

CSystemTrayIcon_Linux::CSystemTrayIcon_Linux(const Deps& deps, EShow when)
    : m_deps(deps), m_private(std::make_shared<Private>(deps))
{
    // Set before show(), which connects the menu handlers that look the icon up here.
    g_trayIcon = this;
    if (when == EShow::Now)
        show();
}

void CSystemTrayIcon_Linux::show()
{
    if (m_showCalled)
        return;
    // Set before GTK is tried, so a failed start is not repeated by a second call.
    m_showCalled = true;
    if (initGtkWithoutOpenGl()) {
        PN::Tray::outlivePanelLoss();
        // The menu has to exist before the indicator, whose constructor takes it.
        buildMenu();
        createIndicator();
    } else {
        logWarning("GTK cannot open the display; running without the tray icon");
    }
    // The services are connected even without GTK; the slots then find no menu and no indicator
    // and return without effect.
    connectServices();
    updateIcon();
    setLabels();
    // Sets which items show, and ends by filling in the recent projects, so the list needs no call
    // of its own here.
    updateMenuItemListAvailability();
}

CSystemTrayIcon_Linux::~CSystemTrayIcon_Linux()
{
    // Only its own entry is cleared: if a second icon has been created since, that one stays
    // reachable. Cleared before the private record goes, so an activation during the teardown
    // finds no icon and is dropped.
    if (g_trayIcon == this)
        g_trayIcon = nullptr;
}

PN::Api::ProjectId CSystemTrayIcon_Linux::selectedProjectId() const
{
    return m_private->selectedProjectId;
}

bool CSystemTrayIcon_Linux::isShown() const
{
    return m_private->indicator != nullptr;
}

void CSystemTrayIcon_Linux::buildMenu()
{
    auto& d = *m_private;
    // Items are created by enum value, so that fixed can be indexed by name, and appended below in
    // kMenuOrder. GTK creates widgets hidden; updateMenuItemListAvailability() makes them visible.
    for (int i = 0; i < FixedCount; ++i)
        d.fixed[i] = isSeparator(Fixed(i)) ? gtk_separator_menu_item_new() : gtk_menu_item_new();
    d.menu = gtk_menu_new();
    for (Fixed item : kMenuOrder)
        gtk_menu_shell_append(GTK_MENU_SHELL(d.menu), d.fixed[item]);
    for (const auto& [item, id] : kCommands)
        d.connectActivate(d.fixed[item], id);
}

void CSystemTrayIcon_Linux::createIndicator()
{
    auto& d = *m_private;
    // The icons are compiled in as Qt resources, which only Qt can open. GTK and the desktop's
    // panel need real files, so each one is copied out. A failed copy is logged and leaves its
    // path empty; the others are still used.
    for (int i = 0; i < IconCount; ++i) {
        d.iconFiles[i].reset(QTemporaryFile::createNativeFile(kIconResources[i]));
        // Closed, the copy is complete on disk; the file stays until the icon goes.
        if (d.iconFiles[i])
            d.iconFiles[i]->close();
        else
            logWarning(QStringLiteral("The tray icon file %1 could not be copied").arg(kIconResources[i]));
    }
    // createNativeFile() puts its copies into QDir::tempPath(), so this is the directory the
    // indicator has to be told.
    const QByteArray iconDirectory = QFile::encodeName(QDir::tempPath());
    // Must come before the indicator is created, since its fallback searches this list.
    listIconDirectory(iconDirectory);
    // Starts with the regular icon; show() calls updateIcon() afterwards to match the real state.
    d.indicator = std::make_unique<CTrayIndicator>(d.iconPath(Regular), iconDirectory, GTK_MENU(d.menu));
}

void CSystemTrayIcon_Linux::connectServices()
{
    // Passing this as the receiver makes Qt drop the connections when the icon is destroyed. The
    // icon image depends on tracking and availability alone, so only those two signals reach
    // updateIcon(). A change of the sign-in state or of the project count goes through the full
    // menu update, because the fixed items depend on it; changed projects or work entries only
    // need the project items rebuilt.
    const auto availability = m_deps.get<CAbstractApiServerAvailabilityChecker>().get();
    const auto tracking = m_deps.get<CAbstractTrackingManager>().get();
    const auto projects = m_deps.get<CAbstractProjectList>().get();
    connect(availability, &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
            &CSystemTrayIcon_Linux::updateMenuItemListAvailability);
    connect(availability, &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
            &CSystemTrayIcon_Linux::updateIcon);
    connect(m_deps.get<CUser>().get(), &CUser::authenticatedChanged, this,
            &CSystemTrayIcon_Linux::updateMenuItemListAvailability);
    connect(tracking, &CAbstractTrackingManager::trackingChanged, this,
            &CSystemTrayIcon_Linux::updateMenuItemListAvailability);
    connect(tracking, &CAbstractTrackingManager::trackingChanged, this, &CSystemTrayIcon_Linux::updateIcon);
    connect(projects, &CAbstractProjectList::countChanged, this, &CSystemTrayIcon_Linux::updateMenuItemListAvailability);
    connect(projects, &CAbstractProjectList::itemsChanged, this, &CSystemTrayIcon_Linux::updateProjectMenuItemList);
    connect(m_deps.get<CAbstractWorkLog>().get(), &CAbstractWorkLog::itemsChanged, this,
            &CSystemTrayIcon_Linux::updateProjectMenuItemList);
}

void CSystemTrayIcon_Linux::setLabels()
{
    auto& d = *m_private;
    if (!d.menu)
        return;
    // Thirteen of the nineteen fixed items: the five separators and ProjectsEnd have no text.
    // CheckForUpdates has a label although it has no command.
    const std::array<std::pair<Fixed, QString>, 13> labels = {{
        {ChangeDescription, tr("Change Activity Description…")},
        {ViewProjectList, tr("View Project List")},
        {AddManualEntry, tr("Add Manual Time Entry…")},
        {TakeTour, tr("Take a Tour…")},
        {GetSupport, tr("Get Support…")},
        {Preferences, tr("Preferences…")},
        {AccountSettings, tr("Account Settings…")},
        {SignIn, tr("Sign In…")},
        {SignOut, tr("Sign Out")},
        {ForceSync, tr("Force sync")},
        {CheckForUpdates, tr("Check for Updates…")},
        {About, tr("About…")},
        {Quit, tr("Quit %1").arg(QStringLiteral("Pendulo"))},
    }};
    // GTK copies the text, so the temporary UTF-8 array may go at the end of the statement.
    for (const auto& [item, label] : labels)
        gtk_menu_item_set_label(GTK_MENU_ITEM(d.fixed[item]), label.toUtf8().constData());
}

void CSystemTrayIcon_Linux::updateIcon()
{
    auto& d = *m_private;
    if (!d.indicator)
        return;
    const bool tracking = m_deps.get<CAbstractTrackingManager>()->isTracking();
    const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
    // Dimmed stands for a server out of reach, whether or not tracking runs. Tracking without the
    // server, for example, gives TrackingDimmed, and idle with the server gives Regular.
    const IconFile file = available ? (tracking ? Tracking : Regular) : (tracking ? TrackingDimmed : RegularDimmed);
    d.indicator->setIcon(d.iconPath(file), "Pendulo");
}

void CSystemTrayIcon_Linux::updateMenuItemListAvailability()
{
    auto& d = *m_private;
    if (d.menu) {
        const auto user = m_deps.get<CUser>();
        const bool signedIn = user->isAuthenticated();
        const bool tracking = m_deps.get<CAbstractTrackingManager>()->isTracking();
        const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
        // The user's offline state counts only while the server is reachable. Without the server
        // this is false, and the items that need it are greyed by available instead.
        const bool offline = available && user->isOffline();
        const bool projects = m_deps.get<CAbstractProjectList>()->count() > 0;
        const bool entryAllowed = m_deps.get<CAbstractTrackingRequirementsManager>()->isManualTimeEntryAllowed();

        // Visibility follows mostly from the sign-in state. The second group, sensitive, greys
        // items that stay in the menu but cannot be used at the moment.
        const auto visible = [&](Fixed item, bool on) { gtk_widget_set_visible(d.fixed[item], on); };
        // Without projects above it the divider would stand at the top of the menu with nothing to
        // divide.
        visible(ProjectsEnd, signedIn && projects);
        visible(ChangeDescription, signedIn);
        visible(SeparatorAfterDescription, signedIn);
        visible(ViewProjectList, signedIn);
        visible(AddManualEntry, signedIn);
        visible(TakeTour, true);
        visible(GetSupport, true);
        visible(ForceSync, true);
        visible(SeparatorBeforePreferences, signedIn);
        visible(Preferences, true);
        visible(AccountSettings, signedIn);
        visible(About, true);
        // Shares the condition of SignOut, so that no separator is left without its item. Signing
        // out is not offered while tracking runs: a signed-in user who is tracking sees neither
        // SignIn nor SignOut.
        visible(SeparatorBeforeSignIn, signedIn && !tracking);
        visible(SignIn, !signedIn);
        visible(SignOut, signedIn && !tracking);
        visible(SeparatorBeforeUpdates, false);
        visible(CheckForUpdates, false);
        visible(SeparatorBeforeQuit, true);
        visible(Quit, true);

        const auto sensitive = [&](Fixed item, bool on) { gtk_widget_set_sensitive(d.fixed[item], on); };
        sensitive(ChangeDescription, signedIn && tracking);
        sensitive(ViewProjectList, signedIn);
        // Needs the sign-in, the server and the permission from the tracking requirements, all
        // three at once.
        sensitive(AddManualEntry, signedIn && available && entryAllowed);
        sensitive(ForceSync, available && !offline);
        sensitive(Preferences, true);
        sensitive(AccountSettings, signedIn && available);
        sensitive(SignIn, !signedIn);
        sensitive(SignOut, signedIn && !tracking);
    }
    // The project items depend on the same states, so each update of the fixed items rebuilds them
    // too.
    updateProjectMenuItemList();
}

void CSystemTrayIcon_Linux::updateProjectMenuItemList()
{
    auto& d = *m_private;
    if (!d.menu)
        return;
    const bool signedIn = m_deps.get<CUser>()->isAuthenticated();
    const bool available = m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
    const auto trackingManager = m_deps.get<CAbstractTrackingManager>();
    const bool tracking = trackingManager->isTracking();
    const PN::Api::ProjectId trackedId = trackingManager->projectId();

    // With the server reachable the offline project is not offered.
    auto projects = PN::Projects::sortProjectsByRecentWork(*m_deps.get<CAbstractProjectList>(),
                                                           *m_deps.get<CAbstractWorkLog>(),
                                                           available ? kMaxRecentProjects + 1 : kMaxRecentProjects);
    // The offline project has the id -1. One project more is requested while the server is
    // reachable, so that dropping it still fills the menu: of 6 projects with -1 in front, 5
    // remain. When it is not in front, the loop below cuts the sixth instead.
    if (!projects.isEmpty() && projects.first().id == -1 && available)
        projects.removeFirst();
    while (projects.size() > kMaxRecentProjects)
        projects.removeLast();

    // GTK returns a fresh list, so destroying widgets during the walk does not disturb it. Going
    // through the menu's children means an address in projectItems is used only if that widget is
    // still in the menu.
    GList* children = gtk_container_get_children(GTK_CONTAINER(d.menu));
    for (GList* child = children; child; child = child->next) {
        auto widget = static_cast<GtkWidget*>(child->data);
        if (std::find(d.projectItems.begin(), d.projectItems.end(), widget) != d.projectItems.end())
            gtk_widget_destroy(widget);
    }
    // Frees the list's nodes only; the remaining widgets belong to the menu.
    g_list_free(children);
    d.projectItems.clear();

    for (int i = 0; i < projects.size(); ++i) {
        const auto& project = projects[i];
        // A matching id is not enough: without running tracking no item counts as tracked,
        // whatever projectId() returns.
        const bool isTracked = tracking && project.id == trackedId;
        // The variant with a plain label keeps an underscore in a project name as it is, where the
        // mnemonic one would take it for a shortcut mark.
        GtkWidget* item = gtk_image_menu_item_new_with_label(elidedProjectName(project.name).toUtf8().constData());
        // RecentProject is never sent on as a command; it tells activate() to read the two values
        // attached below.
        d.connectActivate(item, Id::RecentProject);

        // Allocated with g_malloc because GTK releases it with g_free when the item is destroyed.
        // activate() reads the values through the same types, guint8 and gint32, so both places
        // must change together.
        auto tracked = static_cast<guint8*>(g_malloc(sizeof(guint8)));
        *tracked = isTracked ? 1 : 0;
        g_object_set_data_full(G_OBJECT(item), kTrackedKey, tracked, g_free);
        auto projectId = static_cast<gint32*>(g_malloc(sizeof(gint32)));
        *projectId = project.id;
        g_object_set_data_full(G_OBJECT(item), kProjectIdKey, projectId, g_free);

        // The tracked project shows a stop icon; while nothing is tracked, each project shows a
        // play icon.
        const char* stock = isTracked ? "gtk-media-stop" : (tracking ? "" : "gtk-media-play");
        // GTK hides images in menus unless the desktop's settings ask for them; here the image
        // tells start from stop.
        gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(item), TRUE);
        gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), gtk_image_new_from_stock(stock, GTK_ICON_SIZE_MENU));

        // The tracked project stays clickable so that it can be stopped. The others are greyed
        // while tracking runs: changing the project takes a stop first, then a start.
        gtk_widget_set_sensitive(item, isTracked || (signedIn && !tracking));
        gtk_widget_show(item);
        // The loop index is also the menu position, which keeps the projects above ProjectsEnd and
        // in sorted order.
        gtk_menu_shell_insert(GTK_MENU_SHELL(d.menu), item, i);
        d.projectItems.push_back(item);
    }
}

void CSystemTrayIcon_Linux::onActivate(void* menuItem, void* id)
{
    // GTK calls this with bare pointers, so the icon is found through g_trayIcon; once that is
    // cleared, the click is ignored.
    if (g_trayIcon && id)
        g_trayIcon->activate(*static_cast<unsigned*>(id), menuItem);
}

void CSystemTrayIcon_Linux::activate(unsigned id, void* menuItem)
{
    // Fixed items pass their id straight on. A recent project becomes StartTracking or
    // StopTracking, depending on what was attached to the item.
    if (id != Id::RecentProject) {
        emit menuItemClicked(Id(id));
        return;
    }
    const auto tracked = static_cast<const guint8*>(g_object_get_data(G_OBJECT(menuItem), kTrackedKey));
    const auto projectId = static_cast<const gint32*>(g_object_get_data(G_OBJECT(menuItem), kProjectIdKey));
    if (!tracked || !projectId)
        return;
    // The flag dates from when the item was built, so a click does what the item's icon showed.
    if (*tracked) {
        emit menuItemClicked(Id::StopTracking);
        return;
    }
    // Stored before the signal, because a receiver of StartTracking asks selectedProjectId() for
    // the project. It also has to be read by then: if tracking changes during the signal, the list
    // is rebuilt and the item's data freed.
    m_private->selectedProjectId = *projectId;
    emit menuItemClicked(Id::StartTracking);
}
