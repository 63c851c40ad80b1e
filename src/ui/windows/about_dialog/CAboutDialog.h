#pragma once
// The small fixed "About" window: logo, name, version, website and copyright.
#include "ui/windows/CBasicWindowQt.h"
#include "ui_CAboutDialog.h"

class CAboutDialog : public CBasicWindowQt, public Ui::CAboutDialog
{
    Q_OBJECT

public:
    explicit CAboutDialog(QWidget* parent = nullptr);

    WindowType windowType() const override { return WindowType::About; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
