#pragma once
// The block under the tracked project's row: when tracking started, the running
// clock, the current description and a link to change it. Hidden while nothing
// is tracked.
#include "ui/config/UiConfig.h"
#include "ui/widgets/CCustomWidget.h"

#include <di++/di++>

class CAbstractApiServerAvailabilityChecker;
class CAbstractTimeDurationStringifier;
class CAbstractTrackingManager;
class QLabel;
class QPushButton;

class CSystemTrayTrackingArea : public CCustomWidget
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractTrackingManager, CAbstractTimeDurationStringifier, CAbstractApiServerAvailabilityChecker>;

    CSystemTrayTrackingArea(QWidget* parent, const Deps& deps);

    void refresh();
    void updateStartTime();
    void updateDescription();
    void updateDuration();

signals:
    void menuItemClicked(PN::Ui::Config::Id menuItem);

private:
    Deps m_deps;
    // Written once per tracking run, at the first refresh after the start.
    bool m_startTimeShown = false;
    QLabel* m_startTime = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_description = nullptr;
    QPushButton* m_switch = nullptr;
};
