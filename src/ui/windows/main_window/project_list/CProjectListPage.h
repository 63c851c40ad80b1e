#pragma once
// The main window's page on which the user picks a project and starts or stops
// tracking: the sort box, the create-project editor above the project list, a
// status line about the synchronisation of tracked time and the tracking button.
#include "core/api/SProject.h"
#include "ui/windows/main_window/CAbstractBasePage.h"

#include <di++/di++>

class CAbstractActivityManager;
class CAbstractApiServerAvailabilityChecker;
class CAbstractApiServerCommunicator;
class CAbstractProjectList;
class CAbstractSettingList;
class CAbstractTimeDurationStringifier;
class CAbstractTrackingManager;
class CAbstractUploadMonitor;
class CAbstractUsageTracker;
class CAbstractWorkLog;
class CAdaptiveStackedWidget;
class CCreateEditProjectWidget;
class CProjectListView;
class CStateFeedbackButton;
class CUser;
class QComboBox;
class QLabel;
class QScrollArea;

class CProjectListPage : public CAbstractBasePage
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractProjectList, CAbstractWorkLog, CAbstractTrackingManager, CUser,
                          CAbstractApiServerAvailabilityChecker, CAbstractUploadMonitor,
                          CAbstractTimeDurationStringifier, CAbstractActivityManager, CAbstractUsageTracker,
                          CAbstractSettingList, CAbstractApiServerCommunicator>;

    // The sort choices, in the order of the "project-sorting" values.
    static const QStringList& projectSortingChoices();

    CProjectListPage(QWidget* parent, const Deps& deps);

    PN::Api::ProjectId selectedProjectId() const;
    void selectProject(PN::Api::ProjectId id, bool ensureVisible);
    void showCreateProjectInput();
    // Clicks the tracking button when a project is selected and the button is enabled.
    void toggleTrackingByKeyboard();
    void setupHeader(CHeader& header) override;

    CProjectListView* view() const { return m_projectListView; }
    CCreateEditProjectWidget* createProjectWidget() const { return m_createProjectWidget; }
    CStateFeedbackButton* trackingButton() const { return m_trackingButton; }
    QComboBox* sortComboBox() const { return m_sortComboBox; }
    QLabel* statusLabel() const { return m_statusLabel; }
    CAdaptiveStackedWidget* statusIconStack() const { return m_statusIconStack; }

signals:
    void showCreateProjectInputRequested();
    void offlineProjectSyncRequested();
    void sortingMethodChanged(int sortingMethod);
    void editProjectNameInProgress(bool inProgress);

public slots:
    void updateTrackingButton();
    void updateTrackingButtonState();
    void updateBottomStatus();
    void trackingButtonClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshSelection(bool reselect);
    void fitSortBoxWidth();
    void onSortIndexChanged(int index);
    void onTrackingButtonClicked();
    void connectServices();

    Deps m_deps;
    QComboBox* m_sortComboBox = nullptr;
    CCreateEditProjectWidget* m_createProjectWidget = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    CProjectListView* m_projectListView = nullptr;
    CAdaptiveStackedWidget* m_statusIconStack = nullptr;
    QLabel* m_statusLabel = nullptr;
    CStateFeedbackButton* m_trackingButton = nullptr;
};
