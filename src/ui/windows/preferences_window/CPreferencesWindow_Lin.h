#pragma once
// The preferences window of this platform: the form, the window's style and
// fixed size, and the final wiring of the common preferences logic.
#include "ui/windows/preferences_window/common_preferences_window/CCommonPreferencesWindow.h"

class CPreferencesWindow_Lin : public CCommonPreferencesWindow
{
    Q_OBJECT

public:
    explicit CPreferencesWindow_Lin(const Deps& deps);
    ~CPreferencesWindow_Lin() override;

protected:
    Ui::CPreferencesWindow* ui() const override { return m_ui; }

private:
    Deps m_linDeps;
    Ui::CPreferencesWindow* m_ui = nullptr;
};
