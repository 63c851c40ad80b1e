/*
 * Lets a test see which window hooks were called and in what order, without changing what they do.
 * Each override appends its own name to one shared list and then passes the call on to the base
 * class.
 */
#pragma once
// A base delegate that notes which of its hooks ran, then does the base work.
#include "ui/windows/CBasicWindowDelegate.h"

#include <QStringList>

class RecordingDelegate : public CBasicWindowDelegate
{
public:
    void closeWindow(CAbstractWindow& window) override
    {
        // Noted before the base call, so if the base work sets off another hook, that hook's name
        // comes after this one.
        calls.append(QStringLiteral("closeWindow"));
        CBasicWindowDelegate::closeWindow(window);
    }
    bool isWindowVisible(CAbstractWindow& window) override
    {
        calls.append(QStringLiteral("isWindowVisible"));
        return CBasicWindowDelegate::isWindowVisible(window);
    }
    void initWindow(CAbstractWindow& window) override
    {
        calls.append(QStringLiteral("initWindow"));
        CBasicWindowDelegate::initWindow(window);
    }
    void windowShowEvent(CAbstractWindow& window, QShowEvent* event) override
    {
        calls.append(QStringLiteral("windowShowEvent"));
        CBasicWindowDelegate::windowShowEvent(window, event);
    }
    void windowMoveEvent(CAbstractWindow& window, QMoveEvent* event) override
    {
        calls.append(QStringLiteral("windowMoveEvent"));
        CBasicWindowDelegate::windowMoveEvent(window, event);
    }

    QStringList calls;
};
