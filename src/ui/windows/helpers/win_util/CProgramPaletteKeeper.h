#pragma once
// Holds the program's palette while it runs. KDE Plasma's platform theme sets
// its colour scheme's palette as the application's at every scheme change, so
// windows opened after it would draw the scheme's (e.g. near-white) text and
// backgrounds under their light style sheets. The program's own palette goes
// back at once, before any window is drawn with the desktop's.
#include <QObject>

class CProgramPaletteKeeper : public QObject
{
    Q_OBJECT

public:
    // On the application object; later calls change nothing.
    static void install();

    explicit CProgramPaletteKeeper(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_restoring = false;
};
