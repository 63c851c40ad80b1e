#include "ui/windows/login_dialog/COfflineLoginDialog.h"

#include "core/common/Helpers.h"
#include "core/user/CUser.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/widgets/CComboBox.h"
#include "ui/widgets/CLoginDropDownList.h"
#include "ui/widgets/CLoginLineEdit.h"
#include "ui/widgets/CNotificationPanel.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QSvgWidget>

namespace {
const QString kImages = QStringLiteral(":/res/images/login_dialog/");
QSpacerItem* fixedSpacer() { return new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed); }
} // namespace

COfflineLoginDialog::COfflineLoginDialog(const Deps& deps)
    : CBasicWindowQt(nullptr)
    , m_deps(deps)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 20, 0, 30);
    m_layout->setSpacing(0);

    m_logo = new QSvgWidget(kImages + QStringLiteral("logo-horizontal.svg"), this);
    m_logo->setFixedSize(136, 28);
    m_stateIcon = new QSvgWidget(this);
    m_offlineMode = new QLabel(tr("Offline Mode"), this);
    m_offlineMode->setObjectName(QStringLiteral("c_offlineModeLabel"));
    m_offlineMode->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_offlineMode->setAlignment(Qt::AlignCenter);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("c_offlineDescription"));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_emails = new CLoginDropDownList(this);
    m_emails->setObjectName(QStringLiteral("c_offlineEmails"));
    m_emails->setFixedSize(278, 48);
    m_emails->setIcon(kImages + QStringLiteral("user-icon-small-black.svg"));
    m_emails->setFocusPolicy(Qt::TabFocus);
    // The password of the address's last online sign-in here, checked by CUser.
    m_password = new CLoginLineEdit(this);
    m_password->setObjectName(QStringLiteral("c_offlinePassword"));
    // The edit draws its box 5 px inside its rectangle (room for the focus
    // glow): that box lines up with the drop-down and the button.
    m_password->setFixedSize(278 + 10, 48 + 10);
    m_password->setIcon(kImages + QStringLiteral("password-icon-small-black.svg"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("Password"));
    m_signIn = new QPushButton(tr("Sign In"), this);
    m_signIn->setObjectName(QStringLiteral("c_signInButton"));
    m_signIn->setFixedSize(278, 46);
    m_signIn->setDefault(true);

    m_spacerA = fixedSpacer();
    m_spacerB = fixedSpacer();
    m_spacerC = fixedSpacer();
    m_spacerD = fixedSpacer();
    m_layout->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_layout->addItem(m_spacerA);
    m_layout->addWidget(m_stateIcon, 0, Qt::AlignHCenter);
    m_layout->addItem(m_spacerB);
    m_layout->addWidget(m_offlineMode, 0, Qt::AlignHCenter);
    m_layout->addItem(m_spacerC);
    m_layout->addWidget(m_description, 0, Qt::AlignHCenter);
    m_layout->addItem(m_spacerD);
    m_layout->addWidget(m_emails, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_password, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_signIn, 0, Qt::AlignHCenter);
    m_layout->addStretch(5);

    // Sized first: the strip takes the dialog's width when it is made.
    setFixedSize(336, 430);
    m_notificationPanel = new CNotificationPanel(this, 60);

    setWindowTitle(QStringLiteral("Pendulo"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/offline_login_dialog.qss"))));
    m_emails->raise();
    m_signIn->setFocus(Qt::OtherFocusReason);

    auto user = m_deps.get<CUser>();
    // The password has served its sign-in; setText, not clear(), which keeps
    // the removed characters in the edit's undo history.
    connect(user.get(), &CUser::signedIn, this, [this] {
        m_password->setText(QString());
        close();
    });
    connect(m_emails, &CLoginDropDownList::currentTextChanged, this, &COfflineLoginDialog::updateSignInButton);
    connect(m_password, &CLoginLineEdit::textChanged, this, &COfflineLoginDialog::updateSignInButton);
    connect(m_password, &CLoginLineEdit::editingFinished, this, [this] {
        if (m_signIn->isEnabled() && m_password->window()->isActiveWindow())
            signInOffline();
    });
    connect(m_signIn, &QPushButton::clicked, this, &COfflineLoginDialog::signInOffline);
}

bool COfflineLoginDialog::canShow(const QVariant&)
{
    return !m_deps.get<CUser>()->isAuthenticated();
}

void COfflineLoginDialog::show()
{
    refresh();
    CBasicWindowQt::show();
    if (m_password->isVisible())
        m_password->focusEdit();
    else
        setFocus(Qt::OtherFocusReason);   // nothing to type into: the dialog itself
}

void COfflineLoginDialog::refresh()
{
    auto user = m_deps.get<CUser>();
    QStringList emails = user->rememberedEmails(90);
    if (emails.isEmpty())
        emails = user->rememberedEmails();

    const QString name = QCoreApplication::applicationName();
    const bool canSignIn = !emails.isEmpty();
    if (canSignIn) {
        m_layout->setContentsMargins(0, 20, 0, 30);
        m_spacerA->changeSize(1, 29, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_stateIcon->load(kImages + QStringLiteral("offline-circle-icon-big-orange.svg"));
        m_stateIcon->setFixedSize(40, 40);
        m_spacerB->changeSize(1, 5, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_description->setFixedSize(265, 90);
        m_description->setText(tr("<p style=\"line-height:20px;\">We can't detect an Internet connection!<br/>You can continue to use %1 in Offline Mode and your data will be synced once you're back online.</p>").arg(name));
        m_spacerD->changeSize(1, 12, QSizePolicy::Minimum, QSizePolicy::Minimum);
    } else {
        m_spacerA->changeSize(1, 25, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_stateIcon->load(kImages + QStringLiteral("offline-login-no-email.svg"));
        m_stateIcon->setFixedSize(203, 141);
        m_spacerB->changeSize(1, 17, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_spacerC->changeSize(1, 2, QSizePolicy::Minimum, QSizePolicy::Minimum);
        m_description->setFixedSize(330, 105);
        m_description->setText(tr("<p style=\"line-height:20px;\">Welcome to %1!<br/>We can't detect an Internet connection.<br/>To use Offline Mode, you must sign to<br/>%1 at least once while online.<br/>Try again when you're reconnected!</p>").arg(name));
        m_spacerD->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    }
    m_layout->invalidate();

    m_emails->setItems(emails);
    m_password->setText(QString());
    for (QWidget* control : {static_cast<QWidget*>(m_emails), static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_signIn)}) {
        control->setVisible(canSignIn);
        control->setEnabled(canSignIn);
    }
    m_notificationPanel->hideNow();
    updateSignInButton();
}

void COfflineLoginDialog::updateSignInButton()
{
    if (m_emails->isEnabled())
        m_signIn->setEnabled(!m_emails->currentText().isEmpty() && !m_password->text().isEmpty());
}

void COfflineLoginDialog::signInOffline()
{
    if (auto tracker = m_deps.get<CAbstractUsageTracker>())
        tracker->trackUiControlInteracted("Button", "Offline Sign In");
    m_notificationPanel->hideNow();
    // The record is read on the database thread; a sign-in closes this
    // window, so the answer finds it only when it is still there.
    m_deps.get<CUser>()->signInOfflineUser(
        m_emails->currentText(), m_password->text(),
        [dialog = QPointer<COfflineLoginDialog>(this)](bool signedIn, const QString& refusal) {
            if (!dialog || signedIn)
                return;
            dialog->m_password->setText(QString());
            dialog->m_notificationPanel->showError(refusal, 5000);
            dialog->m_notificationPanel->raise();
            dialog->m_password->focusEdit();
        });
}

QString COfflineLoginDialog::chosenEmail() const
{
    return m_emails->currentText();
}

void COfflineLoginDialog::showNotice(const QString& text)
{
    m_notificationPanel->showError(text, 10000);
    m_notificationPanel->raise();
}

void COfflineLoginDialog::chooseEmail(const QString& email)
{
    if (m_emails->comboBox() && m_emails->comboBox()->findText(email) >= 0)
        m_emails->onTextSelected(email);
}
