/*
 * Runs gnome-keyring-daemon as a child process and handles it from outside: gdbus asks the bus
 * about its name, xdotool finds and answers its prompts, and secret-tool stores and reads items.
 * Both ways to start lead to launch(), which succeeds once this very daemon owns the secrets name;
 * stop() waits until that name is free again, so that a restart begins cleanly. The daemon's state
 * lies in m_daemon, m_errorFile and m_stopping. The prompt and item methods touch none of these
 * and start a new helper process for each question.
 */
#include "support/CPromptingKeyring.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

namespace PN::Test {

namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");

// A default one stands for failure; run() returns it when the program did not start or did not end
// in time.
struct SRun
{
    bool ok = false;   // ended in time with exit code 0
    QString output;
    int exitCode = -1;   // -1 when it did not start, end in time, or exit
    QString errors;
};

// timeoutMs applies to the start and to the end separately, and a kill may take 5 s more: with
// 5000 a call can block for up to about 15 s.
SRun run(const QString& program, const QStringList& arguments, int timeoutMs, const QByteArray& input = {},
         QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
{
    QProcess process;
    // With MergedChannels the program's stderr arrives in output, and errors stays empty.
    process.setProcessChannelMode(channels);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        qWarning() << "CPromptingKeyring:" << program << "did not start:" << process.errorString();
        return {};
    }
    // isNull(), not isEmpty(): an empty input that is not null still closes stdin, which a program
    // that reads up to the end waits for.
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(timeoutMs)) {
        qWarning() << "CPromptingKeyring:" << program << arguments << "did not end within" << timeoutMs << "ms";
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    const bool exited = process.exitStatus() == QProcess::NormalExit;
    return {exited && process.exitCode() == 0, QString::fromUtf8(process.readAllStandardOutput()),
            exited ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardError())};
}

// Asks the bus itself, not the keyring. The answer is gdbus text such as "(uint32 4321,)" or
// "(false,)", in which the callers search for the part they need.
SRun busCall(const QString& method, const QString& argument)
{
    return run(QStringLiteral("gdbus"),
               {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                QStringLiteral("org.freedesktop.DBus.") + method, argument},
               5000);
}

// The prompter shows one prompt at a time, in a window of class gcr-prompter.
// None when xdotool could not tell. It exits with 1 both when no window
// matched and when another client's window went away in the midst of its
// search (Xlib's BadWindow, on stderr); the latter is not "no prompt".
std::optional<QStringList> promptWindows()
{
    const SRun search = run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                             QStringLiteral("gcr-prompter")},
                            5000);
    // No match leaves the output empty, which SkipEmptyParts turns into an empty list and not into
    // a list with one empty id; "4194311\n" gives one id.
    if (search.ok || (search.exitCode == 1 && search.errors.trimmed().isEmpty()))
        return search.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    qWarning() << "CPromptingKeyring: xdotool search failed, exit code" << search.exitCode << search.errors;
    return std::nullopt;
}

} // namespace

// QMap iterates in key order, so the order of insertion does not matter: b=2 and a=1 become "a 1 b
// 2".
QStringList CPromptingKeyring::secretToolArguments(const Attributes& attributes)
{
    QStringList list;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        list << it.key() << it.value();
    return list;
}

CPromptingKeyring::CPromptingKeyring(const QString& dataHome)
    : m_dataHome(dataHome)
{
}

CPromptingKeyring::~CPromptingKeyring()
{
    // stop() asks the bus even when no daemon runs, and may wait for a name that someone else
    // owns; without a running daemon there is no need for that.
    if (m_daemon.state() != QProcess::NotRunning)
        stop();
}

bool CPromptingKeyring::start()
{
    return launch({}, {});
}

bool CPromptingKeyring::startUnlocked(const QString& password)
{
    // --unlock reads the password from stdin up to its end.
    return launch({QStringLiteral("--unlock")}, password.toUtf8());
}

// The order matters: the daemon gets its input first, then the bus name is awaited, and last its
// owner is compared with the process id. A daemon that does not pass is stopped again before this
// returns false.
bool CPromptingKeyring::launch(const QStringList& arguments, const QByteArray& input)
{
    if (m_daemon.state() != QProcess::NotRunning) {
        qWarning() << "CPromptingKeyring: the daemon runs already";
        return false;
    }
    // A file, not a pipe: nobody reads a pipe while the test waits elsewhere.
    if (m_errorFile.isEmpty())
        m_errorFile = QDir::temp().filePath(
            QStringLiteral("gnome-keyring-daemon-%1.log").arg(quintptr(this), 0, 16));
    if (!m_dataHome.isEmpty()) {
        // setProcessEnvironment() replaces the whole environment, so the copy starts from the
        // test's own, with its bus address and display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome);
        m_daemon.setProcessEnvironment(environment);
    }
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    // Append, with a file name that is kept after the first launch, lets a restart add to the
    // earlier messages instead of wiping them.
    m_daemon.setStandardErrorFile(m_errorFile, QIODevice::Append);
    // Left true by an earlier stop(), it would hide a crash of the new daemon from hasCrashed().
    m_stopping = false;
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                   QStringList{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")} + arguments);
    if (!m_daemon.waitForStarted(10000)) {
        qWarning() << "CPromptingKeyring: gnome-keyring-daemon did not start:" << m_daemon.errorString();
        return false;
    }
    // QProcess writes from an event loop or a wait only; the daemon reads the
    // password before it takes its name, so write it now.
    m_daemon.write(input);
    m_daemon.waitForBytesWritten(5000);
    // With start() the input is empty, and closing the channel is all that happens to stdin.
    m_daemon.closeWriteChannel();

    // gdbus gives up by itself after 20 s, before run() loses patience at 25 s, so a name that
    // does not appear shows as an exit code and not as a killed helper.
    const SRun wait = run(QStringLiteral("gdbus"),
                          {QStringLiteral("wait"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                           QStringLiteral("20"), secretsName},
                          25000);
    // Owned by this daemon, not by another one on the bus.
    const SRun owner = busCall(QStringLiteral("GetConnectionUnixProcessID"), secretsName);
    // For process 432 the text sought is "uint32 432,"; the comma keeps it from matching an owner
    // with the id 4321.
    const bool ours = wait.ok && owner.ok
                      && owner.output.contains(QStringLiteral("uint32 %1,").arg(m_daemon.processId()));
    if (!ours) {
        qWarning().noquote() << "CPromptingKeyring: gnome-keyring-daemon does not own" << secretsName
                             << "(owner:" << owner.output.trimmed() << "); its output:" << errorOutput();
        // Without this the daemon would go on running, and the next start() would be refused by
        // the check at the top.
        stop();
    }
    return ours;
}

bool CPromptingKeyring::stop()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        // Set before the signal goes out: QProcess reports a process ended by SIGTERM as
        // CrashExit, which hasCrashed() must not count.
        m_stopping = true;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000)) {
            qWarning() << "CPromptingKeyring: gnome-keyring-daemon ignored SIGTERM; killing it";
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    // The bus frees the name once it sees the connection closed.
    const bool freed = QTest::qWaitFor(
        [] { return busCall(QStringLiteral("NameHasOwner"), secretsName).output.contains(QStringLiteral("false")); },
        10000);
    if (!freed)
        qWarning() << "CPromptingKeyring:" << secretsName << "still has an owner";
    // restart() relies on both: launch() refuses to run beside a live daemon, and with the name
    // still taken "gdbus wait" would return before the new daemon had it.
    return m_daemon.state() == QProcess::NotRunning && freed;
}

// Not const, since even a wait of zero can change the state of m_daemon and record its exit
// status.
bool CPromptingKeyring::isRunning()
{
    // Lets QProcess notice an end without an event loop.
    if (m_daemon.state() != QProcess::NotRunning)
        m_daemon.waitForFinished(0);
    return m_daemon.state() != QProcess::NotRunning;
}

bool CPromptingKeyring::waitForExit(int timeoutMs)
{
    // For a daemon that has already ended waitForFinished() would return false, so the state is
    // asked first.
    return m_daemon.state() == QProcess::NotRunning || m_daemon.waitForFinished(timeoutMs);
}

bool CPromptingKeyring::hasCrashed()
{
    // isRunning() has to come first: it brings the exit status up to date. Before the first start
    // that status is NormalExit, so the answer is false.
    return !isRunning() && !m_stopping && m_daemon.exitStatus() == QProcess::CrashExit;
}

QString CPromptingKeyring::errorOutput() const
{
    // Before the first launch the file name is empty, the open fails and the result is an empty
    // string.
    QFile file(m_errorFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "Unlock Login Keyring" gives Unlock; any other beginning of the title, an empty title included,
// gives NewKeyring. The window id goes along so that a caller can follow this one prompt even if
// another takes its place.
std::optional<CPromptingKeyring::SPrompt> CPromptingKeyring::prompt() const
{
    const std::optional<QStringList> windows = promptWindows();
    if (!windows)
        return std::nullopt;
    // An empty list is an answer, no prompt, and so differs from the nullopt above, where there
    // was no answer.
    if (windows->isEmpty())
        return SPrompt{};
    const SRun name = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), windows->first()}, 5000);
    if (!name.ok) {
        // The window may have closed in between; the next look tells.
        qWarning() << "CPromptingKeyring: no name for the prompt window" << windows->first() << name.errors;
        return std::nullopt;
    }
    // "Unlock Keyring", "Unlock Login Keyring"; the new keyring's window has no name.
    return SPrompt{name.output.trimmed().startsWith(QLatin1String("Unlock")) ? EPrompt::Unlock : EPrompt::NewKeyring,
                   windows->first()};
}

std::optional<bool> CPromptingKeyring::isShown(const QString& window) const
{
    const std::optional<QStringList> windows = promptWindows();
    if (!windows)
        return std::nullopt;
    // Compares the ids as text: a second prompt with an id of its own does not count as the first
    // one still being open.
    return windows->contains(window);
}

CPromptingKeyring::EPrompt CPromptingKeyring::shownPrompt() const
{
    const std::optional<SPrompt> shown = prompt();
    return shown ? shown->kind : EPrompt::Unknown;
}

bool CPromptingKeyring::waitForPrompt(EPrompt kind, int timeoutMs) const
{
    // A display that could not be asked counts as Unknown, so waiting for None does not end on a
    // failed xdotool. Each look blocks while its helpers run, so the whole wait can outlast
    // timeoutMs.
    if (QTest::qWaitFor([&] { return shownPrompt() == kind; }, timeoutMs))
        return true;
    qWarning() << "CPromptingKeyring: the expected prompt" << int(kind) << "was not shown; shown:" << int(shownPrompt());
    return false;
}

bool CPromptingKeyring::typeInto(EPrompt kind, const QList<QStringList>& steps, int timeoutMs) const
{
    const std::optional<SPrompt> shown = prompt();
    if (!shown || shown->window.isEmpty()) {
        qWarning() << "CPromptingKeyring: no prompt is shown";
        return false;
    }
    // Checked before a key is sent, because the two prompts need different keys: the new keyring's
    // wants the password twice.
    if (kind != EPrompt::Unknown && shown->kind != kind) {
        qWarning() << "CPromptingKeyring: the prompt shown is" << int(shown->kind) << "not" << int(kind);
        return false;
    }
    const QString& window = shown->window;
    // Without a window manager the focus follows the pointer (PointerRoot),
    // which is not on the prompt: give the window the focus first. XTEST keys
    // then reach it; GTK ignores synthetic (XSendEvent) ones.
    const QDeadlineTimer deadline(timeoutMs);
    if (!run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, timeoutMs)
             .ok) {
        qWarning() << "CPromptingKeyring: the prompt window" << window << "did not take the focus";
        return false;
    }
    for (const QStringList& step : steps) {
        // Each step may take the full timeoutMs, while the deadline, which runs from before the
        // focus change, limits the wait for the closing. After a failed step the keys already
        // typed stay in the prompt.
        if (!run(QStringLiteral("xdotool"), step, timeoutMs).ok)
            return false;
    }
    // Compared with false on purpose: an empty optional is not equal to false, so a failed look
    // does not pass for a closed window, whereas !isShown(window) would be true for it.
    if (QTest::qWaitFor([&] { return isShown(window) == false; }, int(deadline.remainingTime())))
        return true;
    qWarning() << "CPromptingKeyring: the prompt window" << window << "stayed open";
    return false;
}

bool CPromptingKeyring::answerUnlock(const QString& password, int timeoutMs) const
{
    // "--" ends xdotool's options, so a password that begins with "-" is typed and not read as an
    // option.
    return typeInto(EPrompt::Unlock,
                    {{QStringLiteral("type"), QStringLiteral("--"), password},
                     {QStringLiteral("key"), QStringLiteral("Return")}},
                    timeoutMs);
}

bool CPromptingKeyring::answerNewKeyring(const QString& password, int timeoutMs) const
{
    // Password, then Confirm; Return there is Continue.
    return typeInto(EPrompt::NewKeyring,
                    {{QStringLiteral("type"), QStringLiteral("--"), password},
                     {QStringLiteral("key"), QStringLiteral("Tab")},
                     {QStringLiteral("type"), QStringLiteral("--"), password},
                     {QStringLiteral("key"), QStringLiteral("Return")}},
                    timeoutMs);
}

bool CPromptingKeyring::cancelPrompt(int timeoutMs) const
{
    // Unknown turns off the check of the kind, so Escape goes to whichever prompt is shown.
    return typeInto(EPrompt::Unknown, {{QStringLiteral("key"), QStringLiteral("Escape")}}, timeoutMs);
}

bool CPromptingKeyring::store(const QString& label, const Attributes& attributes, const QString& secret) const
{
    // The secret travels through stdin and not as an argument, where the process list would show
    // it; run() closes the channel, which marks its end.
    const SRun stored = run(QStringLiteral("secret-tool"),
                            QStringList{QStringLiteral("store"), QStringLiteral("--label=") + label}
                                + secretToolArguments(attributes),
                            20000, secret.toUtf8());
    if (!stored.ok)
        qWarning() << "CPromptingKeyring: secret-tool store failed for" << attributes;
    return stored.ok;
}

std::optional<QString> CPromptingKeyring::lookup(const Attributes& attributes, int timeoutMs) const
{
    const SRun found =
        run(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup")} + secretToolArguments(attributes), timeoutMs);
    // No match, a failure and a time-out all give nullopt. The output is returned untrimmed, so
    // white space in a secret is kept.
    if (!found.ok)
        return std::nullopt;
    return found.output;
}

QList<CPromptingKeyring::SItem> CPromptingKeyring::items(const Attributes& attributes) const
{
    // Blocks of "[path]" and "key = value" lines, the schema and attributes
    // on stderr (flushed line by line, so in order); a locked item has no secret.
    const SRun search = run(QStringLiteral("secret-tool"),
                            QStringList{QStringLiteral("search"), QStringLiteral("--all")} + secretToolArguments(attributes),
                            20000, {}, QProcess::MergedChannels);
    // A search that did not start or end in time has empty output and so gives an empty list, just
    // as no match does.
    QList<SItem> items;
    const QString attributePrefix = QStringLiteral("attribute.");
    for (const QString& line : search.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A "[path]" line opens a new item, and the lines after it fill that item until the next
        // such line.
        if (line.startsWith(QLatin1Char('['))) {
            items.append(SItem{});
            continue;
        }
        const qsizetype at = line.indexOf(QLatin1String(" = "));
        // Skips lines before the first "[path]" and lines without " = ", such as messages that the
        // merged stderr brings in.
        if (items.isEmpty() || at < 0)
            continue;
        // Splits at the first " = ", so a value may contain another one: "label = a = b" gives the
        // key "label" and the value "a = b". For "attribute.server = mail" the 10 characters of
        // the prefix are cut off below, which leaves "server".
        const QString key = line.left(at);
        const QString value = line.mid(at + 3);
        SItem& item = items.last();
        if (key == QLatin1String("label"))
            item.label = value;
        else if (key == QLatin1String("schema"))
            item.schema = value;
        else if (key == QLatin1String("secret"))
            item.secret = value;
        else if (key.startsWith(attributePrefix))
            item.attributes.insert(key.mid(attributePrefix.size()), value);
    }
    return items;
}

} // namespace PN::Test
