/*
 * Builds the overlay entirely in the constructor: it takes over the parent's area, stacks the
 * spinner above the text in one container and then shows itself. Qt's parent links own the
 * widgets, so they go away with the window.
 */
#include "ui/windows/main_window/COptimizationWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QSvgWidget>

namespace {
const QString& overlayText()
{
    static const QString text =
        QStringLiteral("Just a moment – we are finalizing a couple of enhancements to your experience.");
    return text;
}
} // namespace

COptimizationWindow::COptimizationWindow(QWidget* parent)
    : CCustomWidget(parent)
{
    setObjectName(QStringLiteral("c_optimizationWindow"));
    // The parent must not be null: its size is read here, once, at construction.
    setGeometry(0, 0, parent->width(), parent->height());
    auto* layout = new QGridLayout(this);

    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("c_optimizationContainer"));
    m_containerLayout = new QGridLayout(m_container);
    m_containerLayout->setVerticalSpacing(24);

    m_spinner = new QSvgWidget(QStringLiteral(":/images/main_window/spinner.svg"), m_container);
    m_spinner->setObjectName(QStringLiteral("c_optimizationSpinner"));
    m_spinner->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    m_spinner->adjustSize();

    m_text = new QLabel(overlayText(), m_container);
    m_text->setObjectName(QStringLiteral("c_optimizationText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    m_text->adjustSize();

    m_containerLayout->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    m_containerLayout->addWidget(m_text, 1, 0, Qt::AlignCenter);
    m_container->adjustSize();
    layout->addWidget(m_container);
    // Qt leaves a child hidden when its parent is already visible, so without this call the
    // overlay would not appear.
    show();
}
