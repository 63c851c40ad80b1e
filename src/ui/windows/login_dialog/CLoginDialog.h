#pragma once
// Sign-in with e-mail and password while the server is reachable: the regular
// page, and the re-login page for an expired session or a restored connection.
#include "core/server/SApiRequestResult.h"
#include "ui/windows/CBasicWindowQt.h"

#include <di++/di++>
#include <memory>

class CAbstractApiServerCommunicator;
class CAbstractSettingList;
class CAbstractUsageTracker;
class CLoginLineEdit;
class CNotificationPanel;
class CUser;
class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QStackedLayout;
class QSvgWidget;

class CLoginDialog : public CBasicWindowQt
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractSettingList, CAbstractApiServerCommunicator, CAbstractUsageTracker>;

    explicit CLoginDialog(const Deps& deps);

    WindowType windowType() const override { return WindowType::Login; }
    bool canShow(const QVariant& showParam) override;
    void show() override;
    void close() override;

    // 0 regular page, 1 re-login after the connection came back, 2 after the session expired.
    void setReloginReason(int reason);
    int reloginReason() const { return m_reloginReason; }
    // The address of the regular page; carried over when the window is exchanged.
    QString typedEmail() const;
    void setTypedEmail(const QString& email);
    // A notice about the sign-in that is not the server's (the keyring's).
    void showNotice(const QString& text);

public slots:
    void onPasswordEntered();
    void signIn();
    void rememberUser(bool checked);
    void setSigninButtonState();
    void setLoadingState(bool loading);
    void onRequestFinished(uint requestId, std::shared_ptr<const PN::Server::Request::SApiRequestResult> result);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureReloginPage();
    // Empties the password edits of both pages.
    void forgetPasswords();
    QWidget* buildReloginPage();
    QWidget* buildRegularPage();
    void connectEdits(CLoginLineEdit* email, CLoginLineEdit* password, QPushButton* signInButton);
    bool onReloginPage() const;
    CLoginLineEdit* currentEmailEdit() const;
    CLoginLineEdit* currentPasswordEdit() const;
    QPushButton* currentSignInButton() const;
    // The address to sign in with: the re-login field shows an elided address,
    // so while it is unchanged the full one is sent.
    QString currentEmail() const;
    void track(const char* kind, const char* name);

    Deps m_deps;
    QPropertyAnimation* m_progressAnimation = nullptr;
    CNotificationPanel* m_notificationPanel = nullptr;
    QPushButton* m_regularSignIn = nullptr;
    CLoginLineEdit* m_regularPassword = nullptr;
    CLoginLineEdit* m_regularEmail = nullptr;
    QLabel* m_signUpLabel = nullptr;
    QLabel* m_lostPasswordLabel = nullptr;
    QCheckBox* m_rememberMe = nullptr;
    CLoginLineEdit* m_reloginEmail = nullptr;
    QLabel* m_reloginExplanation = nullptr;
    QSvgWidget* m_reloginDecoration = nullptr;
    CLoginLineEdit* m_reloginPassword = nullptr;
    QPushButton* m_reloginSignIn = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QStackedLayout* m_pages = nullptr;
    QGraphicsOpacityEffect* m_pageDimming = nullptr;
    QGraphicsOpacityEffect* m_progressEffect = nullptr;
    int m_reloginReason = 0;
    QString m_reloginFullEmail;
    QString m_reloginShownEmail;
};
