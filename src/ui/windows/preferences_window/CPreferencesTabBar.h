#pragma once
// A tab bar of tall tiles: each tab's icon centred at the top, its text centred
// at the bottom. Disabled tabs are drawn faded.
#include <QTabBar>

class CPreferencesTabBar : public QTabBar
{
public:
    explicit CPreferencesTabBar(QWidget* parent = nullptr);

    // (width of the text + 15, at least 65) x 50.
    QSize tabSizeHint(int index) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
