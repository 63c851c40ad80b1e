#pragma once
// The strip at the top of the tray window: links to the web app and to the
// desktop window, whether a project is being tracked, the offline badge, and
// the command menu. Commands leave as menuItemClicked; nothing runs here.
#include "ui/config/UiConfig.h"
#include "ui/widgets/CCustomWidget.h"

#include <QHash>
#include <QMenu>
#include <di++/di++>

class CAbstractApiServerAvailabilityChecker;
class CAbstractInternetDetector;
class CAbstractProjectList;
class CAbstractTrackingManager;
class CFeedbackButton;
class CFeedbackLabel;
class CUser;
class QAction;
class QSvgWidget;

class CSystemTrayWindowHeader : public CCustomWidget
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractProjectList, CAbstractTrackingManager, CAbstractApiServerAvailabilityChecker,
                          CAbstractInternetDetector>;

    CSystemTrayWindowHeader(QWidget* parent, const Deps& deps);

    void updateAppearance();
    void updateMenuItems();

    // The command menu; for the window's tests and screenshots.
    QMenu& menu() { return m_menu; }
    QAction* menuAction(PN::Ui::Config::Id id) const { return m_actions.value(int(id)); }

signals:
    void menuItemClicked(PN::Ui::Config::Id menuItem);

private:
    void createMenu();
    void onMenuActionTriggered(const QAction* action);
    void openWebApp();
    void popUpMenu();

    static constexpr int kHeaderHeight = 30;

    Deps m_deps;
    QMenu m_menu;
    QHash<int, QAction*> m_actions;
    CFeedbackButton* m_webButton = nullptr;
    CFeedbackButton* m_desktopButton = nullptr;
    CFeedbackButton* m_cogButton = nullptr;
    CFeedbackLabel* m_statusCaption = nullptr;
    CFeedbackLabel* m_offlineBadge = nullptr;
    QSvgWidget* m_offlineCircle = nullptr;
};
