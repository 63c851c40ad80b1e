#pragma once
// Lets the user choose where the work tracked while signed in offline goes:
// into a project the server lists, or into a new project of a given name. The
// window manager reads the choice on acceptance and does the merge; the
// dialog itself sends nothing.
#include "core/api/SProject.h"

#include <QDialog>
#include <di++/di++>

class CAbstractActivityManager;
class CAbstractApiServerAvailabilityChecker;
class CAbstractProjectList;
class CAbstractTrackingManager;
class CAbstractUsageTracker;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CMergeOfflineProjectDataDialog : public QDialog
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractProjectList, CAbstractUsageTracker, CAbstractApiServerAvailabilityChecker,
                          CAbstractTrackingManager, CAbstractActivityManager>;

    struct SMergeTarget
    {
        bool createNewProject = false;
        PN::Api::ProjectId projectId = 0;
        QString projectName;
    };

    explicit CMergeOfflineProjectDataDialog(const Deps& deps);

    // Run before each showing: the projects, the summary, the default choice.
    void refresh();
    SMergeTarget mergeTarget() const;

public slots:
    void activateProjectListComboBox();
    void activateNewProjectLineEdit();
    void checkOkButtonState();
    void onOkButtonClicked();
    void onCancelButtonClicked();
    void onProjectsChanged();

private:
    void fillProjects();
    void onAvailabilityChanged(bool available);
    void trackUsage(const char* controlType, const char* title);

    Deps m_deps;
    QRadioButton* m_existingProjectChoice = nullptr;
    QRadioButton* m_newProjectChoice = nullptr;
    QLabel* m_summary = nullptr;
    QComboBox* m_projects = nullptr;
    QLineEdit* m_newProjectName = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    bool m_trackChoices = false;
};
