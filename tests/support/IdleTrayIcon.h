#pragma once
// A tray icon for windows that hold one and never use it.
#include "ui/tray/CAbstractSystemTrayIcon.h"

namespace PN::Test {

class IdleTrayIcon : public CAbstractSystemTrayIcon
{
public:
    QRect geometry() const override { return {}; }
    PN::Api::ProjectId selectedProjectId() const override { return 0; }
    void hide() override {}
};

} // namespace PN::Test
