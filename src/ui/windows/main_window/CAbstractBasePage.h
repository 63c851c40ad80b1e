#pragma once
// A page of the main window's stack. The page carries its page id in the
// dynamic property "page"; the window calls setupHeader each time the page
// becomes current, so the page can put its own titles into the header.
#include "ui/widgets/CCustomWidget.h"

class CHeader;

class CAbstractBasePage : public CCustomWidget
{
    Q_OBJECT

public:
    using CCustomWidget::CCustomWidget;
    ~CAbstractBasePage() override = default;

    virtual void setupHeader(CHeader& header) = 0;
};
