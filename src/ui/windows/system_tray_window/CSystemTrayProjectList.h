#pragma once
// The middle of the tray window: up to four recently worked projects, the
// tracking area, and the placeholders while the list is fetched or empty. While
// tracking runs only the tracked project's row is shown.
#include "core/api/SProject.h"
#include "ui/config/UiConfig.h"

#include <QPixmap>
#include <QWidget>
#include <di++/di++>
#include <memory>
#include <vector>

class CAbstractActivityManager;
class CAbstractApiServerAvailabilityChecker;
class CAbstractProjectList;
class CAbstractTimeDurationStringifier;
class CAbstractTimeLabelStringifier;
class CAbstractTrackingManager;
class CAbstractUploadMonitor;
class CAbstractWorkLog;
class CProjectListItem;
class CSystemTrayTrackingArea;
class CUser;
class QLabel;
class QMovie;
class QVBoxLayout;

class CSystemTrayProjectList : public QWidget
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractProjectList, CAbstractTrackingManager, CAbstractTimeLabelStringifier,
                          CAbstractWorkLog, CAbstractApiServerAvailabilityChecker, CAbstractUploadMonitor,
                          CAbstractActivityManager>;

    static constexpr int kMaxRows = 4;

    CSystemTrayProjectList(QWidget* parent, const Deps& deps);

    // Rebuilt and shown while signed in, hidden otherwise.
    void refresh();

public slots:
    void updateLoaderElementVisibility();

signals:
    void trackingToggled(PN::Api::ProjectId projectId);
    void menuItemClicked(PN::Ui::Config::Id menuItem);
    void offlineProjectSyncRequested();

private:
    void rebuild();
    QString projectTimeText(PN::Api::ProjectId id) const;
    void updateTrackedItemTime();

    Deps m_deps;
    std::shared_ptr<CAbstractTimeDurationStringifier> m_durationStringifier;
    std::vector<CProjectListItem*> m_items;
    CProjectListItem* m_trackedItem = nullptr;
    QPixmap m_clockPixmap;
    QMovie* m_loaderMovie = nullptr;
    QVBoxLayout* m_itemsLayout = nullptr;
    CSystemTrayTrackingArea* m_trackingArea = nullptr;
    QLabel* m_loader = nullptr;
    QLabel* m_loadingText = nullptr;
    QLabel* m_noProjects = nullptr;
};
