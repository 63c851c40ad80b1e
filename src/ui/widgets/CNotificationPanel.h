#pragma once
// A green or red strip that slides down from the top of its parent, shows a
// message for a while and slides up again; "×" closes it early. The message is
// plain text: server messages are shown as they are, never as markup or links.
#include "ui_CNotificationPanel.h"

#include <QFrame>

class QPauseAnimation;
class QSequentialAnimationGroup;

class CNotificationPanel : public QFrame, public Ui::CNotificationPanel
{
public:
    CNotificationPanel(QWidget* parent, int height);
    ~CNotificationPanel() override;

    void showSuccess(const QString& text, int displayTime);
    void showError(const QString& text, int displayTime);
    void showMessage(const QString& text, int displayTime);
    void reset();
    void hideNow();

    QSequentialAnimationGroup* animationGroup() const { return m_group; }

private:
    void collapse();

    QSequentialAnimationGroup* m_group;
    QPauseAnimation* m_pause;
};
