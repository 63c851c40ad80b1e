#pragma once
// Keeps a focused button to the keys a button takes on every desktop. Qt's
// GNOME theme (used on Xfce, MATE, Cinnamon and others too) makes a focused
// button take Return and Enter as well, so Return in the main window would
// click whichever header button holds the focus instead of reaching the
// window, which starts or stops tracking. Such a key now goes past the button
// to its window as it does elsewhere. Default and auto-default push buttons
// (in dialogs) keep taking Return: they do on every desktop.
#include <QList>
#include <QObject>

class CButtonKeyFilter : public QObject
{
    Q_OBJECT

public:
    // On the application object, once the platform theme is known; later
    // calls change nothing. Nothing is installed where the theme adds no key.
    static void install();

    explicit CButtonKeyFilter(const QList<int>& extraKeys, QObject* parent = nullptr);

    // The keys the platform theme lets a button take beyond the usual ones.
    static QList<int> themeExtraButtonKeys();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QList<int> m_extraKeys;
};
