#pragma once
// The program's icon in the notification area. It runs no command itself: every
// menu command leaves it as menuItemClicked for the GUI manager to act on.
#include "core/api/SActivity.h"
#include "ui/config/UiConfig.h"

#include <QObject>
#include <QRect>

class CAbstractSystemTrayIcon : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~CAbstractSystemTrayIcon() override = default;

    virtual QRect geometry() const = 0;
    // The project of the last recent-project entry clicked to start tracking.
    virtual PN::Api::ProjectId selectedProjectId() const = 0;
    virtual void hide() = 0;

signals:
    void iconClicked();
    void iconDoubleClicked();
    void menuItemClicked(PN::Ui::Config::Id menuItem);
};
