#pragma once
// The strip across the top of the main window: the page's title and subtitle,
// or, while a project is tracked, its name and activity with a watch; the
// elapsed-time counter; the offline indicators; and the create-project button.
// The names are elided so that they never run under the timer.
#include "ui/widgets/CCustomWidget.h"

#include <di++/di++>

class CAbstractApiServerAvailabilityChecker;
class CAbstractProjectList;
class CAbstractTrackingManager;
class CFeedbackSvgWidget;
class CStateFeedbackButton;
class CUser;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QSvgWidget;
class QVBoxLayout;

class CHeader : public CCustomWidget
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractApiServerAvailabilityChecker, CAbstractTrackingManager, CAbstractProjectList, CUser>;

    CHeader(const Deps& deps, QWidget* parent);

    void setTitles(const QString& title, const QString& subtitle);
    void setPage(int pageId);
    int page() const { return m_page; }
    // A click that a disabled button ignores.
    void clickCreateProjectButton();
    void setEditingProjectName(bool editing);

signals:
    void createProjectClicked();

public slots:
    void updateStatus();
    void updateTrackingStatus();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateOfflineIndicators();
    void updateCreateProjectButton();
    void setTimerSeconds(int seconds);

    Deps m_deps;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_projectName = nullptr;
    QLabel* m_activityName = nullptr;
    QLabel* m_timer = nullptr;
    QVBoxLayout* m_namesLayout = nullptr;
    QVBoxLayout* m_titlesLayout = nullptr;
    CFeedbackSvgWidget* m_offlineBadge = nullptr;
    CFeedbackSvgWidget* m_offlineCircle = nullptr;
    CStateFeedbackButton* m_createProjectButton = nullptr;
    QSvgWidget* m_watch = nullptr;
    QStackedWidget* m_statusStack = nullptr;
    int m_page = -1;
    bool m_editingProjectName = false;
};
