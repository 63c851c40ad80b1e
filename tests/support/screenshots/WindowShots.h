#pragma once
// The windows and states that scripts/screenshots photographs, in the order the
// one set of services (ShotServices.h) passes through: signed out, signed in,
// signed out again. Each window's issue adds its entries.
#include <QList>
#include <QPixmap>
#include <QString>
#include <functional>

class QWidget;

struct SWindowShot
{
    QString name = {};                               // file name without ".png"
    std::function<QWidget*()> create = {};           // a top-level window, not yet shown
    std::function<void(QWidget*)> prepare = {};      // puts it into the state to show; may be empty
    std::function<QPixmap()> picture = {};           // instead of a window: a picture of several (menus, popups)
    std::function<void()> step = {};                 // no picture: moves the services on to the next state
    std::function<void(QWidget*)> done = {};         // after the picture, before the window goes; may be empty
};

// A change of the services' state between pictures.
inline SWindowShot stateStep(std::function<void()> step)
{
    SWindowShot shot;
    shot.step = std::move(step);
    return shot;
}

// A picture made of several windows (a window and its menu, a modal box).
inline SWindowShot compositeShot(const QString& name, std::function<QPixmap()> picture)
{
    SWindowShot shot;
    shot.name = name;
    shot.picture = std::move(picture);
    return shot;
}

QList<SWindowShot> windowShots();

// Shared by the shot files.
QWidget* baseWindow();
// Waits until every animation of the window has come to rest.
void waitForAnimations(QWidget* window);
// Shows the window with its red or green strip fully slid in.
void showStrip(QWidget* window, const QString& text, bool error);
