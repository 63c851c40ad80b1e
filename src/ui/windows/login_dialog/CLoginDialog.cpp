#include "ui/windows/login_dialog/CLoginDialog.h"

#include "core/common/Helpers.h"
#include "core/common/UrlJoin.h"
#include "core/logging/Log.h"
#include "core/server/CAbstractApiServerCommunicator.h"
#include "core/server/CGetUserRequest.h"
#include "core/server/CLoginRequest.h"
#include "core/settings/CAbstractSettingList.h"
#include "core/settings/CSetting.h"
#include "core/settings/SettingIds.h"
#include "core/user/CUser.h"
#include "ui/config/UiConfig.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/widgets/CLoginLineEdit.h"
#include "ui/widgets/CNotificationPanel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QSvgWidget>
#include <QUrl>
#include <QUrlQuery>

using namespace PN::Server::Request;
namespace Settings = PN::Core::Settings;

namespace {
const QString kImages = QStringLiteral(":/res/images/login_dialog/");
QString image(const char* name) { return kImages + QLatin1StringView(name); }
QString sheet(const char* name) { return QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/%1").arg(QLatin1StringView(name)))); }
} // namespace

CLoginDialog::CLoginDialog(const Deps& deps)
    : CBasicWindowQt(nullptr)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("loginDialogContainer"));
    setFixedSize(338, 433);
    setWindowTitle(QStringLiteral("Pendulo"));
    setAttribute(Qt::WA_StyledBackground);

    m_notificationPanel = new CNotificationPanel(this, 60);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setFixedHeight(7);
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);

    // The re-authentication page is built when a session needs it, not at
    // every start.
    m_pages = new QStackedLayout;
    m_pages->addWidget(buildRegularPage());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_progressBar);
    layout->addLayout(m_pages);

    setStyleSheet(sheet("login_dialog_container.qss"));

    m_progressAnimation = new QPropertyAnimation(m_progressBar, "value", this);
    m_progressAnimation->setStartValue(0);
    m_progressAnimation->setEndValue(1000);
    m_progressAnimation->setDuration(5000);
    m_progressAnimation->setLoopCount(-1);

    m_pageDimming = new QGraphicsOpacityEffect(this);
    m_pageDimming->setOpacity(0.3);
    m_progressEffect = new QGraphicsOpacityEffect(this);
    m_progressEffect->setOpacity(0.0);
    m_progressBar->setGraphicsEffect(m_progressEffect);

    auto user = m_deps.get<CUser>();
    // The password has served its sign-in: a sign-out later brings the window
    // back without it.
    connect(user.get(), &CUser::signedIn, this, [this] {
        forgetPasswords();
        close();
    });
    connect(user.get(), &CUser::getUserInfoInProgressChanged, this, &CLoginDialog::setLoadingState);
    connect(user.get(), &CUser::authenticationProgressChanged, this, &CLoginDialog::setLoadingState);
    connect(m_deps.get<CAbstractApiServerCommunicator>().get(), &CAbstractApiServerCommunicator::requestFinished,
            this, &CLoginDialog::onRequestFinished);

    setSigninButtonState();
    setLoadingState(false);
}

void CLoginDialog::ensureReloginPage()
{
    if (m_pages->count() > 1)
        return;
    m_pages->addWidget(buildReloginPage());
}

QWidget* CLoginDialog::buildReloginPage()
{
    auto* page = new QWidget(this);
    page->setStyleSheet(sheet("relogin_dialog.qss"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(17, 20, 17, 30);
    layout->setSpacing(0);

    auto* logo = new QSvgWidget(image("logo-horizontal.svg"), page);
    logo->setFixedSize(136, 28);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(40);
    m_reloginDecoration = new QSvgWidget(image("online_mode_decoration.svg"), page);
    m_reloginDecoration->setObjectName(QStringLiteral("c_reloginDecoration"));
    m_reloginDecoration->setFixedSize(39, 39);
    layout->addWidget(m_reloginDecoration, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    m_reloginExplanation = new QLabel(page);
    m_reloginExplanation->setObjectName(QStringLiteral("c_explanationMessage"));
    // A long application name wraps instead of being cut off.
    m_reloginExplanation->setWordWrap(true);
    m_reloginExplanation->setFixedWidth(304);
    layout->addWidget(m_reloginExplanation, 0, Qt::AlignHCenter);
    layout->addItem(new QSpacerItem(1, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_reloginEmail = new CLoginLineEdit(page);
    m_reloginEmail->setObjectName(QStringLiteral("c_email"));
    m_reloginEmail->setFixedSize(304, 54);
    m_reloginEmail->setIcon(image("user-icon-small-black.svg"));
    layout->addWidget(m_reloginEmail, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    m_reloginPassword = new CLoginLineEdit(page);
    m_reloginPassword->setObjectName(QStringLiteral("c_password"));
    m_reloginPassword->setFixedSize(304, 54);
    m_reloginPassword->setIcon(image("password-icon-small-black.svg"));
    m_reloginPassword->setEchoMode(QLineEdit::Password);
    m_reloginPassword->setPlaceholderText(tr("Password"));
    layout->addWidget(m_reloginPassword, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    m_reloginSignIn = new QPushButton(tr("Sign In"), page);
    m_reloginSignIn->setObjectName(QStringLiteral("c_signin"));
    m_reloginSignIn->setFixedSize(294, 48);
    layout->addWidget(m_reloginSignIn, 0, Qt::AlignHCenter);

    connectEdits(m_reloginEmail, m_reloginPassword, m_reloginSignIn);
    return page;
}

QWidget* CLoginDialog::buildRegularPage()
{
    auto* page = new QFrame(this);
    page->setObjectName(QStringLiteral("root"));
    page->setStyleSheet(sheet("login_dialog.qss"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(22, 0, 22, 30);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    const auto spacer = [grid](int row, int height, QSizePolicy::Policy vertical = QSizePolicy::Fixed) {
        grid->addItem(new QSpacerItem(1, height, QSizePolicy::Minimum, vertical), row, 0, 1, 2);
    };

    spacer(0, 41);
    auto* logo = new QSvgWidget(image("logo-horizontal.svg"), page);
    logo->setObjectName(QStringLiteral("c_appLogo"));
    logo->setFixedSize(165, 34);
    grid->addWidget(logo, 1, 0, 1, 2, Qt::AlignHCenter);
    spacer(2, 17, QSizePolicy::Expanding);

    m_regularEmail = new CLoginLineEdit(page);
    m_regularEmail->setObjectName(QStringLiteral("m_regularEmail"));
    m_regularEmail->setFixedHeight(60);
    m_regularEmail->setIcon(image("user-icon-small-black.svg"));
    m_regularEmail->setPlaceholderText(tr("E-mail"));
    grid->addWidget(m_regularEmail, 3, 0, 1, 2);
    spacer(4, 4);
    m_regularPassword = new CLoginLineEdit(page);
    m_regularPassword->setObjectName(QStringLiteral("m_regularPassword"));
    m_regularPassword->setFixedHeight(60);
    m_regularPassword->setIcon(image("password-icon-small-black.svg"));
    m_regularPassword->setEchoMode(QLineEdit::Password);
    m_regularPassword->setPlaceholderText(tr("Password"));
    grid->addWidget(m_regularPassword, 5, 0, 1, 2);
    spacer(6, 12);

    m_rememberMe = new QCheckBox(tr("Remember Me"), page);
    m_rememberMe->setObjectName(QStringLiteral("c_rememberMe"));
    grid->addWidget(m_rememberMe, 7, 0);
    m_lostPasswordLabel = new QLabel(tr("Lost Your Password?"), page);
    m_lostPasswordLabel->setObjectName(QStringLiteral("c_lostPassword"));
    grid->addWidget(m_lostPasswordLabel, 7, 1, Qt::AlignRight | Qt::AlignVCenter);
    spacer(8, 52);
    m_regularSignIn = new QPushButton(tr("Sign In"), page);
    m_regularSignIn->setObjectName(QStringLiteral("c_signIn"));
    m_regularSignIn->setFixedSize(284, 48);
    grid->addWidget(m_regularSignIn, 9, 0, 1, 2, Qt::AlignHCenter);
    spacer(10, 20);
    m_signUpLabel = new QLabel(tr("Don't Have an Account? <b>Sign Up Now</b>"), page);
    m_signUpLabel->setObjectName(QStringLiteral("c_signUp"));
    m_signUpLabel->setTextFormat(Qt::RichText);
    grid->addWidget(m_signUpLabel, 11, 0, 1, 2, Qt::AlignHCenter);

    auto settings = m_deps.get<CAbstractSettingList>();
    m_rememberMe->setChecked(false);
    m_rememberMe->setChecked(settings->setting(Settings::RememberMe)->value().toBool());
    m_regularEmail->setText(settings->setting(Settings::RememberedEmail)->value().toString());
    connect(m_rememberMe, &QCheckBox::clicked, this, &CLoginDialog::rememberUser);
    // The program turns it off too (a keyring that kept a signed-out token).
    connect(settings.get(), &CAbstractSettingList::settingChanged, m_rememberMe,
            [this](Settings::Id id, const QVariant& value) {
                if (id == Settings::RememberMe)
                    m_rememberMe->setChecked(value.toBool());
            });
    m_signUpLabel->installEventFilter(this);
    m_lostPasswordLabel->installEventFilter(this);

    connectEdits(m_regularEmail, m_regularPassword, m_regularSignIn);
    return page;
}

void CLoginDialog::connectEdits(CLoginLineEdit* email, CLoginLineEdit* password, QPushButton* signInButton)
{
    connect(signInButton, &QPushButton::clicked, this, [this] {
        track("Button", "Sign In");
        signIn();
    });
    connect(email, &CLoginLineEdit::textChanged, this, &CLoginDialog::setSigninButtonState);
    connect(email, &CLoginLineEdit::editingFinished, this, [this, email, password] {
        // Only while the dialog is in use: losing the focus to another window
        // also finishes editing.
        if (email->window()->isActiveWindow() && password->isVisible())
            password->focusEdit();
    });
    connect(password, &CLoginLineEdit::textChanged, this, &CLoginDialog::setSigninButtonState);
    connect(password, &CLoginLineEdit::editingFinished, this, &CLoginDialog::onPasswordEntered);
}

bool CLoginDialog::canShow(const QVariant&)
{
    return !m_deps.get<CUser>()->isAuthenticated();
}

void CLoginDialog::show()
{
    CBasicWindowQt::show();
    if (!onReloginPage())
        m_regularEmail->focusEdit();
}

void CLoginDialog::showEvent(QShowEvent* event)
{
    // A message that came while the window was hidden (a request of the
    // session, a sign-in given up) answers nothing it is shown for now.
    if (!event->spontaneous())
        m_notificationPanel->hideNow();
    CBasicWindowQt::showEvent(event);
}

void CLoginDialog::close()
{
    setReloginReason(0);
    CBasicWindowQt::close();
}

void CLoginDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    close();
}

bool CLoginDialog::onReloginPage() const
{
    return m_pages->currentIndex() == 1;
}

CLoginLineEdit* CLoginDialog::currentEmailEdit() const
{
    return onReloginPage() ? m_reloginEmail : m_regularEmail;
}

CLoginLineEdit* CLoginDialog::currentPasswordEdit() const
{
    return onReloginPage() ? m_reloginPassword : m_regularPassword;
}

QPushButton* CLoginDialog::currentSignInButton() const
{
    return onReloginPage() ? m_reloginSignIn : m_regularSignIn;
}

QString CLoginDialog::currentEmail() const
{
    const QString shown = currentEmailEdit()->text();
    if (onReloginPage() && shown == m_reloginShownEmail)
        return m_reloginFullEmail;
    return shown;
}

void CLoginDialog::setSigninButtonState()
{
    currentSignInButton()->setEnabled(!currentEmailEdit()->text().isEmpty()
                                      && !currentPasswordEdit()->text().isEmpty()
                                      && !m_deps.get<CUser>()->isAuthenticationInProgress());
}

void CLoginDialog::onPasswordEntered()
{
    if (!currentEmailEdit()->text().isEmpty() && !currentPasswordEdit()->text().isEmpty())
        signIn();
}

QString CLoginDialog::typedEmail() const
{
    return m_regularEmail->text();
}

void CLoginDialog::setTypedEmail(const QString& email)
{
    m_regularEmail->setText(email);
}

void CLoginDialog::showNotice(const QString& text)
{
    m_notificationPanel->showError(text, 10000);
    m_notificationPanel->raise();
}

void CLoginDialog::forgetPasswords()
{
    // setText, not clear(): clear() keeps the removed characters in the edit's
    // undo history.
    m_regularPassword->setText(QString());
    if (m_reloginPassword)
        m_reloginPassword->setText(QString());
}

void CLoginDialog::signIn()
{
    m_notificationPanel->hideNow();
    m_deps.get<CUser>()->signIn(currentEmail(), currentPasswordEdit()->text());
}

void CLoginDialog::rememberUser(bool checked)
{
    m_deps.get<CAbstractSettingList>()->setting(Settings::RememberMe)->setValue(checked);
    track("Checkbox", "Remember Me");
}

void CLoginDialog::setLoadingState(bool loading)
{
    QWidget* page = m_pages->currentWidget();
    page->setGraphicsEffect(m_pageDimming);
    m_pageDimming->setEnabled(loading);
    page->setEnabled(!loading);
    m_progressEffect->setEnabled(!loading);
    if (loading) {
        m_progressAnimation->start();
    } else {
        m_progressAnimation->stop();
        m_progressBar->setValue(0);
    }
}

void CLoginDialog::onRequestFinished(uint, std::shared_ptr<const SApiRequestResult> result)
{
    if (!result)
        return;
    QString message;
    // A sign-in that succeeded is the session's to announce; this window
    // closes once the session opens.
    if (const auto* login = dynamic_cast<const SLoginResult*>(result.get());
        login && result->requestType == Login && !result->success)
        message = login->message;
    else if (const auto* user = dynamic_cast<const SGetUserResult*>(result.get()); user && !result->success)
        message = user->message;
    else if (result->requestType == GetUser && !result->success)
        message.clear();
    else
        return;

    setLoadingState(false);
    QString text = message;
    if (!message.isEmpty())
        logInfo(QStringLiteral("Login failure, server sent message: \"%1\"").arg(message));
    else if (result->responseCode == 401)
        text = tr("Invalid e-mail or password");
    // A 2xx reply that failed could not be read or lacked what a sign-in needs.
    else if (result->responseCode == 500 || (result->responseCode >= 200 && result->responseCode < 300))
        text = tr("Server error");
    if (!text.isEmpty()) {
        m_notificationPanel->showError(text, 5000);
        m_notificationPanel->raise();
    }
    currentPasswordEdit()->focusEdit();
}

void CLoginDialog::setReloginReason(int reason)
{
    if (reason == m_reloginReason)
        return;
    m_reloginReason = reason;
    if (reason == 0) {
        m_pages->setCurrentIndex(0);
        return;
    }
    if (reason != 1 && reason != 2)
        return;
    ensureReloginPage();
    const QString name = QCoreApplication::applicationName();
    const QString text = reason == 1
        ? tr("<p style=\"line-height:21px;\">Your Internet connection has been restored!<br/>Please sign in to %1 for re-authentication<br/>and syncing of offline data.</p>").arg(name)
        : tr("<p style=\"line-height:21px;\">Your session has expired.<br/>Please sign in to %1 for re-authentication.</p>").arg(name);
    m_reloginFullEmail = m_deps.get<CUser>()->lastRememberedEmail();
    m_reloginShownEmail = QFontMetrics(m_reloginEmail->font()).elidedText(m_reloginFullEmail, Qt::ElideRight, 245);
    m_reloginEmail->setText(m_reloginShownEmail);
    m_reloginExplanation->setText(text);
    // The tick says the connection is back; an expired session is no success.
    m_reloginDecoration->load(image(reason == 1 ? "online_mode_decoration.svg" : "session_expired_decoration.svg"));
    m_reloginPassword->setText(QString());
    m_pages->setCurrentIndex(1);
    setSigninButtonState();
}

bool CLoginDialog::eventFilter(QObject* watched, QEvent* event)
{
    const bool signUp = watched == m_signUpLabel;
    if (!signUp && watched != m_lostPasswordLabel)
        return false;
    auto* label = static_cast<QLabel*>(watched);
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        QFont font = label->font();
        font.setUnderline(event->type() == QEvent::Enter);
        label->setFont(font);
    } else if (event->type() == QEvent::MouseButtonPress) {
        QUrl url;
        if (signUp) {
            url = QUrl(Util::joinUrl(PN::Ui::Config::webAppUrl(), QStringLiteral("/signup?as=freelancer&uiSource=Desktop%20Client")));
        } else {
            // The address goes in as one query value: "+" and "&" must not be
            // read as a space or a new key.
            url = QUrl(Util::joinUrl(PN::Ui::Config::webAppUrl(), QStringLiteral("/lost")));
            QUrlQuery query;
            QString email = QString::fromUtf8(QUrl::toPercentEncoding(currentEmail()));
            query.setQuery(QStringLiteral("email=") + email);
            url.setQuery(query);
        }
        if (!QDesktopServices::openUrl(url))
            logError(QStringLiteral("Failed to open the URL: %1").arg(url.toString()));
        track("Button", signUp ? "Sign Up Label" : "Lost Password");
    }
    return false;
}

void CLoginDialog::track(const char* kind, const char* name)
{
    if (auto tracker = m_deps.get<CAbstractUsageTracker>())
        tracker->trackUiControlInteracted(kind, name);
}
