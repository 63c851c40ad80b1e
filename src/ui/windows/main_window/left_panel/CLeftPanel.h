#pragma once
// The main window's sidebar: the profile button with the user's round avatar,
// the manual time entry button (enabled only when an entry can be made, with a
// tooltip saying why not), and the preferences and sign-out buttons. The panel
// only emits requests; the window decides what they do.
#include "ui/widgets/CCustomWidget.h"

#include <QPixmap>
#include <di++/di++>

class CAbstractApiServerAvailabilityChecker;
class CAbstractProjectList;
class CAbstractTrackingManager;
class CAbstractTrackingRequirementsManager;
class CFeedbackButton;
class CSidebarButton;
class CUser;

class CLeftPanel : public CCustomWidget
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractProjectList, CAbstractApiServerAvailabilityChecker, CAbstractTrackingManager,
                          CAbstractTrackingRequirementsManager>;

    CLeftPanel(const Deps& deps, QWidget* parent);

    // 5 the profile button, 6 the manual time entry button.
    void selectItem(int pageId);
    void setAvatar(const QPixmap& pixmap);

    CSidebarButton* profileButton() const { return m_profileButton; }
    CSidebarButton* manualTimeEntryButton() const { return m_manualTimeEntryButton; }

signals:
    void profileClicked();
    void manualTimeEntryClicked();
    void preferencesClicked();
    void signOutClicked();

public slots:
    void updateManualTimeEntryButtonEnableState();
    void setupManualTimeEntryButtonTooltip();

private:
    void resetAvatar();

    Deps m_deps;
    CSidebarButton* m_profileButton = nullptr;
    CSidebarButton* m_manualTimeEntryButton = nullptr;
    CFeedbackButton* m_preferencesButton = nullptr;
    CFeedbackButton* m_signOutButton = nullptr;
    QString m_noProjectToolTip;
    QString m_offlineToolTip;
    QString m_disallowedToolTip;
};
