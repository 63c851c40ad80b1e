// Where the popup opens: the place the user last put it, stored relative to
// that monitor so it survives changes of resolution and monitor layout.
#include "ui/windows/activity_window/CActivityWindow.h"

#include "core/logging/Log.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "core/settings/SettingIds.h"

#include <QGuiApplication>
#include <QScreen>

namespace Settings = PN::Core::Settings;

namespace {
QRect primaryScreenGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}
} // namespace

void CActivityWindow::restorePosition()
{
    auto settings = m_deps.get<CAbstractSettingList>();
    const QPointF relative = settings->setting(Settings::ActivityDialogLastPosition)->value().toPointF();
    const QRect screen = savedScreenGeometry();
    int x = 0;
    int y = 0;
    if (relative.x() == 0 && relative.y() == 0) {
        logInfo(QStringLiteral("Relative coordinates are null, assigning default values"));
        x = screen.left() + (screen.width() - width()) / 2;
        // Just below the height of the window decoration.
        y = screen.top() + (frameGeometry().height() - height());
    } else {
        x = screen.left() + int(screen.width() * relative.x());
        y = screen.top() + int(screen.height() * relative.y());
    }
    const QPoint place = clampToScreen(x, y, screen);
    m_restoredPosition = place;
    setGeometry(place.x(), place.y(), width(), height());
    logInfo(QStringLiteral("Activity window position: %1, %2 (relative position: %3, %4), dimensions: %5 x %6, screen: %7")
                .arg(place.x())
                .arg(place.y())
                .arg(relative.x())
                .arg(relative.y())
                .arg(width())
                .arg(height())
                .arg(settings->setting(Settings::ActivityDialogScreenNumber)->value().toInt()));
}

QRect CActivityWindow::savedScreenGeometry() const
{
    const std::vector<QRect> monitors = m_monitors();
    if (monitors.empty())
        return primaryScreenGeometry();
    if (monitors.size() == 1)
        return monitors.front();
    const int index = m_deps.get<CAbstractSettingList>()->setting(Settings::ActivityDialogScreenNumber)->value().toInt();
    if (index < 0 || size_t(index) >= monitors.size())
        return monitors.front();
    const QRect saved = monitors.at(size_t(index));
    return saved.isValid() ? saved : primaryScreenGeometry();
}

QPoint CActivityWindow::clampToScreen(int x, int y, const QRect& screen) const
{
    const QRect frame = frameGeometry();
    // The upper bounds stay on the screen itself, so a monitor left of or above
    // the primary one (negative coordinates) keeps the popup; a popup larger
    // than the monitor starts at its left or top edge.
    const int maxX = std::max(screen.left(), screen.right() - frame.width());
    const int maxY = std::max(screen.top(), screen.bottom() - frame.height());
    return QPoint(std::min(maxX, std::max(x, screen.left())),
                  std::min(maxY, std::max(y, screen.top() + frame.height() - height())));
}

std::pair<int, QRect> CActivityWindow::currentScreenInfo() const
{
    const std::vector<QRect> monitors = m_monitors();
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors.at(i).contains(geometry().topLeft()))
            return {int(i), monitors.at(i)};
    if (const QScreen* own = screen()) {
        const int index = int(QGuiApplication::screens().indexOf(const_cast<QScreen*>(own)));
        if (index >= 0 && size_t(index) < monitors.size())
            return {index, monitors.at(size_t(index))};
        return {0, own->geometry()};
    }
    return {0, primaryScreenGeometry()};
}

void CActivityWindow::savePosition(int x, int y)
{
    const auto [index, screen] = currentScreenInfo();
    if (screen.width() <= 0 || screen.height() <= 0)
        return;
    auto settings = m_deps.get<CAbstractSettingList>();
    settings->setting(Settings::ActivityDialogLastPosition)
        ->setValue(QPointF(double(x - screen.left()) / screen.width(), double(y - screen.top()) / screen.height()));
    settings->setting(Settings::ActivityDialogScreenNumber)->setValue(m_monitors().size() == 1 ? 0 : index);
}

// The window's place is the top-left corner of its contents, as a move reports
// it and as restorePosition sets it, so a saved place reopens exactly there.
void CActivityWindow::savePosition(int x)
{
    savePosition(x, geometry().y());
}

void CActivityWindow::savePosition()
{
    savePosition(geometry().x(), geometry().y());
}

void CActivityWindow::onScreenResized()
{
    restorePosition();
}
