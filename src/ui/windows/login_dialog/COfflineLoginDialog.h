#pragma once
// Sign-in without the server: a remembered address and the password of its last
// online sign-in here; without any remembered address, only an explanation.
#include "ui/windows/CBasicWindowQt.h"

#include <di++/di++>

class CAbstractSettingList;
class CAbstractUsageTracker;
class CLoginDropDownList;
class CLoginLineEdit;
class CNotificationPanel;
class CUser;
class QLabel;
class QPushButton;
class QSpacerItem;
class QSvgWidget;
class QVBoxLayout;

class COfflineLoginDialog : public CBasicWindowQt
{
    Q_OBJECT

public:
    using Deps = di::Deps<CUser, CAbstractSettingList, CAbstractUsageTracker>;

    explicit COfflineLoginDialog(const Deps& deps);

    WindowType windowType() const override { return WindowType::Login; }
    bool canShow(const QVariant& showParam) override;
    void show() override;

    // The chosen address; carried over when the window is exchanged.
    QString chosenEmail() const;
    // Only addresses that signed in here before can be chosen.
    void chooseEmail(const QString& email);
    // A notice about the sign-in that is not a refusal here (the keyring's).
    void showNotice(const QString& text);

private:
    void refresh();
    void signInOffline();
    void updateSignInButton();

    Deps m_deps;
    QVBoxLayout* m_layout = nullptr;
    CLoginDropDownList* m_emails = nullptr;
    CLoginLineEdit* m_password = nullptr;
    QPushButton* m_signIn = nullptr;
    QSvgWidget* m_logo = nullptr;
    QSvgWidget* m_stateIcon = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_offlineMode = nullptr;
    QSpacerItem* m_spacerA = nullptr;
    QSpacerItem* m_spacerB = nullptr;
    QSpacerItem* m_spacerC = nullptr;
    QSpacerItem* m_spacerD = nullptr;
    CNotificationPanel* m_notificationPanel = nullptr;
};
