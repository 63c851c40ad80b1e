#include "CPreferencesTabWidget.h"

#include "CPreferencesTabBar.h"

CPreferencesTabWidget::CPreferencesTabWidget(QWidget* parent)
    : QTabWidget(parent)
{
    setTabBar(new CPreferencesTabBar(this));
}
