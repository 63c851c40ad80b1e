#pragma once
// What the tray window offers while nobody is signed in: sign in or quit.
#include <QWidget>

class CFeedbackButton;

class CSystemTrayWindowSignInPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CSystemTrayWindowSignInPanel(QWidget* parent);

signals:
    void signInButtonClicked();
    void quitButtonClicked();

private:
    CFeedbackButton* m_signIn = nullptr;
    CFeedbackButton* m_quit = nullptr;
};
