#pragma once
// The desktop's real keyring (gnome-keyring-daemon) with its real password
// prompter on the test's private bus and X display (PROMPTING_KEYRING tests).
// Its keyrings live in the test's XDG_DATA_HOME, so they outlast a restart:
// the first store asks for a new keyring's password, a restarted daemon has
// its keyrings locked and asks for their password. Prompts are answered as a
// person does: the prompt window takes the focus and keys are typed (XTEST).
//
// The prompt methods only run programs, so they may be called from another
// thread while the test's thread is blocked in a synchronous keyring call.
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>

#include <optional>

namespace PN::Test {

class CPromptingKeyring
{
public:
    // Unknown: the display could not be asked (xdotool failed; it warns).
    enum class EPrompt { None, NewKeyring, Unlock, Unknown };
    struct SPrompt
    {
        EPrompt kind = EPrompt::None;
        QString window;   // X window id; empty with None
    };

    using Attributes = QMap<QString, QString>;
    struct SItem
    {
        QString label;
        QString schema;
        Attributes attributes;
        std::optional<QString> secret;   // none while the item is locked
    };

    // Keyrings under dataHome/keyrings; by default the test's XDG_DATA_HOME.
    explicit CPromptingKeyring(const QString& dataHome = {});
    ~CPromptingKeyring();
    CPromptingKeyring(const CPromptingKeyring&) = delete;
    CPromptingKeyring& operator=(const CPromptingKeyring&) = delete;

    // Starts the daemon on the keyrings XDG_DATA_HOME holds (none, or locked
    // ones); true once it owns org.freedesktop.secrets.
    bool start();
    // The same with the login keyring unlocked by password, and created with
    // that password when there is none: no prompt.
    bool startUnlocked(const QString& password);
    // SIGTERM, then until the process ended and the bus name is free.
    bool stop();
    bool restart() { return stop() && start(); }
    bool isRunning();
    qint64 processId() const { return m_daemon.processId(); }
    bool waitForExit(int timeoutMs);
    // Ended by a signal of its own (an assertion's abort, say), not by stop().
    bool hasCrashed();
    // stderr of all its runs so far.
    QString errorOutput() const;

    bool waitForPrompt(EPrompt kind, int timeoutMs = 10000) const;
    EPrompt shownPrompt() const;
    // The shown prompt and its window; none when the display could not be asked.
    std::optional<SPrompt> prompt() const;
    // Whether that window is still shown; none when the display could not be asked.
    std::optional<bool> isShown(const QString& window) const;
    // Each types into the shown prompt and is true once its window closed; a
    // wrong unlock password leaves it open ("The unlock password was incorrect").
    bool answerUnlock(const QString& password, int timeoutMs = 10000) const;
    bool answerNewKeyring(const QString& password, int timeoutMs = 10000) const;
    bool cancelPrompt(int timeoutMs = 10000) const;

    // Through secret-tool, without a schema: an item stored here matches a
    // schema's lookup when attributes hold its "xdg:schema". lookup() brings up
    // the unlock prompt while the keyring is locked; items() never prompts.
    bool store(const QString& label, const Attributes& attributes, const QString& secret) const;
    std::optional<QString> lookup(const Attributes& attributes, int timeoutMs = 10000) const;
    QList<SItem> items(const Attributes& attributes) const;
    // "name value ..." as secret-tool takes them.
    static QStringList secretToolArguments(const Attributes& attributes);

private:
    bool launch(const QStringList& arguments, const QByteArray& input);
    // Types steps into the prompt shown, when it is one of kind (Unknown: any),
    // and waits until its window closes.
    bool typeInto(EPrompt kind, const QList<QStringList>& steps, int timeoutMs) const;

    QString m_dataHome;
    QProcess m_daemon;
    QString m_errorFile;
    bool m_stopping = false;
};

} // namespace PN::Test
