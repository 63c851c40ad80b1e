#include "ui/widgets/CItemView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSvgWidget>

CItemView::CItemView(QWidget* parent)
    : QFrame(parent)
    , m_icon(new QSvgWidget(this))
    , m_text(new QLabel(this))
    , m_arrow(new QSvgWidget(this))
{
    // An empty SVG widget asks for 128 x 64; the icon shows once one is set.
    m_icon->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(17, 0, 15, 0);
    layout->setSpacing(15);
    layout->addWidget(m_icon);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_arrow);
}

void CItemView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(event);
}
