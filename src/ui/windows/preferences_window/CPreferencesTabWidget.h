#pragma once
// The preferences window's pages, shown under a CPreferencesTabBar.
#include <QTabWidget>

class CPreferencesTabWidget : public QTabWidget
{
public:
    explicit CPreferencesTabWidget(QWidget* parent = nullptr);
};
