// The proxy tab and the shortcuts tab of the preferences window.
#include "ui/windows/preferences_window/common_preferences_window/CCommonPreferencesWindow.h"

#include "core/server/CAbstractNetworkAccessManager.h"
#include "ui/shortcuts/CShortcutManager.h"
#include "ui/windows/preferences_window/CPreferencesTabWidget.h"
#include "ui/windows/preferences_window/CPreferencesWindow.h"
#include "ui/windows/preferences_window/CShortcutEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QRadioButton>

using namespace PN::Core::Settings;

namespace {

constexpr int kManualProxy = 2;
constexpr int kAutoDetectProxy = 1;

const QStringList& manualProxyControls()
{
    static const QStringList names{
        QStringLiteral("c_proxyTypeLabel"),     QStringLiteral("c_proxyType"),
        QStringLiteral("c_proxyServerLabel"),   QStringLiteral("c_proxyServer"),
        QStringLiteral("c_proxyPortSeparatorLabel"), QStringLiteral("c_proxyPort"),
        QStringLiteral("c_proxyAuthenticate"),  QStringLiteral("c_proxyUsernameLabel"),
        QStringLiteral("c_proxyUsername"),      QStringLiteral("c_proxyPasswordLabel"),
        QStringLiteral("c_proxyPassword")};
    return names;
}

const QStringList& credentialControls()
{
    static const QStringList names{QStringLiteral("c_proxyUsernameLabel"), QStringLiteral("c_proxyUsername"),
                                   QStringLiteral("c_proxyPasswordLabel"), QStringLiteral("c_proxyPassword")};
    return names;
}

} // namespace

const char* const CCommonPreferencesWindow::kSettingProperty = "settingId";

void CCommonPreferencesWindow::updateProxyControls()
{
    // Text typed but not yet applied would be lost to the refill below.
    if (m_proxyEditsPending) applyProxyEdits();

    Ui::CPreferencesWindow* form = ui();
    const bool wasUpdating = m_updatingProxyControls;
    m_updatingProxyControls = true;
    form->c_proxyServer->setText(settingValue(ProxyServer).toString());
    form->c_proxyPort->setText(QString::number(settingValue(ProxyPort).toInt()));
    form->c_proxyUsername->setText(settingValue(ProxyUsername).toString());
    form->c_proxyPassword->setText(settingValue(ProxyPassword).toString());
    const bool authenticate = settingValue(ProxyAuthenticate).toBool();
    form->c_proxyAuthenticate->setChecked(authenticate);

    const int proxySetting = settingValue(ProxySetting).toInt();
    const int proxyType = settingValue(ProxyType).toInt();
    // An out-of-range type (a hand-edited file) selects nothing.
    form->c_proxyType->setCurrentIndex(proxyType >= 0 && proxyType < form->c_proxyType->count() ? proxyType : -1);
    if (proxySetting == kManualProxy)
        form->c_manualProxy->setChecked(true);
    else if (proxySetting == kAutoDetectProxy)
        form->c_autoDetectProxy->setChecked(true);
    else
        form->c_noProxy->setChecked(true);

    for (const QString& name : manualProxyControls())
        if (auto* widget = form->c_proxyTab->findChild<QWidget*>(name)) widget->setEnabled(proxySetting == kManualProxy);
    for (const QString& name : credentialControls())
        if (auto* widget = form->c_proxyTab->findChild<QWidget*>(name))
            widget->setEnabled(proxySetting == kManualProxy && authenticate);
    m_updatingProxyControls = wasUpdating;
}

void CCommonPreferencesWindow::initProxyOptions()
{
    Ui::CPreferencesWindow* form = ui();
    form->c_proxyPort->setValidator(new QIntValidator(0, 65535, form->c_proxyPort));
    const QPair<QRadioButton*, int> modes[] = {{form->c_noProxy, 0}, {form->c_autoDetectProxy, 1}, {form->c_manualProxy, 2}};
    for (const auto& [button, mode] : modes) {
        button->setProperty(kSettingProperty, mode);
        connect(button, &QAbstractButton::toggled, this,
                [this, button = button](bool checked) { onProxyModeToggled(button, checked); });
    }
    connect(form->c_proxyAuthenticate, &QAbstractButton::toggled, this, [this](bool checked) {
        if (m_updatingProxyControls) return;
        setSetting(ProxyAuthenticate, checked);
        updateProxyControls();
    });
    connect(form->c_proxyType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updatingProxyControls) return;
        setSetting(ProxyType, index);
        updateProxyControls();
    });
    for (QLineEdit* edit : form->c_tabWidget->findChildren<QLineEdit*>()) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this] { m_proxyApplyTimer.start(); });
        connect(edit, &QLineEdit::textEdited, this, [this] { m_proxyEditsPending = true; });
    }
}

void CCommonPreferencesWindow::onProxyModeToggled(QAbstractButton* button, bool checked)
{
    if (!checked || m_updatingProxyControls) return;
    setSetting(ProxySetting, button->property(kSettingProperty).toInt());
    updateProxyControls();
    applyProxyEdits();
}

void CCommonPreferencesWindow::applyProxyEdits()
{
    Ui::CPreferencesWindow* form = ui();
    m_proxyEditsPending = false;
    setSetting(ProxyServer, form->c_proxyServer->text());
    bool ok = false;
    const int port = form->c_proxyPort->text().toInt(&ok, 10);
    // The validator lets a too large number stand while it is typed; that is no port.
    setSetting(ProxyPort, ok && port >= 0 && port <= 65535 ? port : 0);
    setSetting(ProxyUsername, form->c_proxyUsername->text());
    setSetting(ProxyPassword, form->c_proxyPassword->text());
    m_deps.get<CAbstractNetworkAccessManager>()->applyProxySettings();
}

bool CCommonPreferencesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(watched)) applyProxyEdits();
    return CBasicWindowQt::eventFilter(watched, event);
}

void CCommonPreferencesWindow::bindShortcutEdit(CShortcutEdit* edit, Id id)
{
    auto shortcuts = m_deps.get<CShortcutManager>();
    edit->setValue(settingValue(id));
    disconnect(edit, nullptr, this, nullptr);
    connect(edit, &CShortcutEdit::keyChanged, this, [this, shortcuts, id](const QVariant& value) {
        setSetting(id, value);
        shortcuts->updateShortcut(id, value);
    });
    connect(edit, &CShortcutEdit::typingStarted, this, [this, shortcuts, edit] {
        shortcuts->onNewSequenceTypingStarted();
        disconnect(m_conflictConnections.take(edit));
        m_conflictConnections.insert(edit, connect(shortcuts.get(), &CShortcutManager::keySequenceIsAlreadyBeingUsed,
                                                   edit, &CShortcutEdit::onKeySequenceIsAlreadyBeingUsed));
    });
    connect(edit, &CShortcutEdit::typingFinished, this, [this, shortcuts, edit] {
        shortcuts->onNewSequenceTypingFinished();
        disconnect(m_conflictConnections.take(edit));
    });
}

void CCommonPreferencesWindow::onShortcutRegistrationStateChanged(Id id, bool success)
{
    for (const auto& [edit, boundId] : m_shortcutEditBindings) {
        if (boundId == id) {
            edit->setValid(success);
            return;
        }
    }
}
