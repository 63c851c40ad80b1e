/*
 * Decides whether a request creates a tip, updates the visible one or hides it, and holds the
 * palette the tips use. The window itself is CTipLabel's work. The palette lives in a
 * function-local static, apart from any tip, so it carries over from one tip to the next.
 */
#include "ui/widgets/CToolTip.h"

#include "ui/widgets/CTipLabel.h"

#include <QWidget>
#include <memory>

namespace {
std::unique_ptr<QPalette>& tooltipPalette()
{
    static std::unique_ptr<QPalette> palette;
    return palette;
}
} // namespace

void CToolTip::showText(const QPoint& globalPos, const QString& text, QWidget* w)
{
    showText(globalPos, text, w, QRect(), -1);
}

void CToolTip::showText(const QPoint& globalPos, const QString& text, QWidget* w, const QRect& rect,
                        int displayTime)
{
    CTipLabel* tip = CTipLabel::instance();
    // A closed tip still waiting for deletion is not visible and is treated as absent; creating
    // the new one deletes it.
    if (tip && tip->isVisible()) {
        if (text.isEmpty()) {
            tip->hideTip();
            return;
        }
        const QPoint local = w ? w->mapFromGlobal(globalPos) : globalPos;
        // An unchanged request leaves the tip where it is, and its expiry time keeps running.
        if (tip->tipChanged(local, text, w)) {
            tip->reuseTip(text, displayTime, globalPos);
            tip->setTipRect(w, rect);
            tip->placeTip(globalPos, w);
        }
        return;
    }
    if (text.isEmpty())
        return;
    tip = new CTipLabel(text, globalPos, w, displayTime);
    tip->setTipRect(w, rect);
    tip->placeTip(globalPos, w);
    tip->setObjectName(QStringLiteral("qtooltip_label"));
    tip->showNormal();
}

QPalette CToolTip::palette()
{
    std::unique_ptr<QPalette>& palette = tooltipPalette();
    if (!palette)
        palette = std::make_unique<QPalette>();
    return *palette;
}

void CToolTip::setPalette(const QPalette& palette)
{
    tooltipPalette() = std::make_unique<QPalette>(palette);
    // A tip already on screen takes the new palette at once; later ones read it in their
    // constructor.
    if (CTipLabel* tip = CTipLabel::instance())
        tip->setPalette(palette);
}

CTipLabel* CToolTip::currentTip()
{
    return CTipLabel::instance();
}
