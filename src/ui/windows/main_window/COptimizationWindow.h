#pragma once
// The overlay that covers the main window while the local database is
// compacted or its snapshots are migrated: a turning spinner and a short text,
// so the user sees the program is busy rather than frozen.
#include "ui/widgets/CCustomWidget.h"

class QGridLayout;
class QLabel;
class QSvgWidget;

class COptimizationWindow : public CCustomWidget
{
    Q_OBJECT

public:
    // Covers the parent and shows itself.
    explicit COptimizationWindow(QWidget* parent);

private:
    QWidget* m_container = nullptr;
    QGridLayout* m_containerLayout = nullptr;
    QLabel* m_text = nullptr;
    QSvgWidget* m_spinner = nullptr;
};
