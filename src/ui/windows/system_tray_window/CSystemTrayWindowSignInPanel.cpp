#include "ui/windows/system_tray_window/CSystemTrayWindowSignInPanel.h"

#include "ui/widgets/CFeedbackButton.h"
#include "ui/widgets/UiPalette.h"

#include <QBoxLayout>

using namespace PN::Ui;

CSystemTrayWindowSignInPanel::CSystemTrayWindowSignInPanel(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Sign in panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignHCenter);

    m_signIn = new CFeedbackButton(this, tr("Sign In"), 15, Qt::white, kGreen, kGreenLight, kGreenDark, 3);
    m_signIn->setFixedSize(232, 40);
    m_signIn->setObjectName(QStringLiteral("c_signInButton"));
    m_signIn->setAccessibleDescription(tr("Sign in to the application"));
    m_quit = new CFeedbackButton(this, tr("Quit"), 15, Qt::black, Qt::white, QColor(QStringLiteral("#f7f7f7")),
                                 QColor(QStringLiteral("#dadada")), 3);
    m_quit->setFixedSize(232, 40);
    m_quit->setObjectName(QStringLiteral("c_quitButton"));
    m_quit->setAccessibleDescription(tr("Quit the application"));
    layout->addWidget(m_signIn);
    layout->addWidget(m_quit);

    connect(m_signIn, &CFeedbackButton::clicked, this, &CSystemTrayWindowSignInPanel::signInButtonClicked);
    connect(m_quit, &CFeedbackButton::clicked, this, &CSystemTrayWindowSignInPanel::quitButtonClicked);
}
