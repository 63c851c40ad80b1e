#pragma once
// The windows and states that scripts/screenshots photographs. Each window's
// issue adds its entries in WindowShots.cpp.
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

struct SWindowShot
{
    QString name;                               // file name without ".png"
    std::function<QWidget*()> create;           // a top-level window, not yet shown
    std::function<void(QWidget*)> prepare;      // puts it into the state to show; may be empty
};

// server: the development server the windows' services talk to.
QList<SWindowShot> windowShots(const QUrl& server);
