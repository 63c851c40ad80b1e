#pragma once
// One hot key (a key plus modifiers) bound to the signal activated().
//
// Two delivery paths exist. In in-application mode (the mode this program runs
// in) the shortcut watches the application's own key events, so it acts while a
// window of the program has the keyboard focus and registration cannot fail.
// With that mode off, the key is grabbed on the X root window and presses arrive
// as native xcb events through CNativeEventFilter.
#include <QKeySequence>
#include <QObject>

class QxtGlobalShortcutPrivate;

class QxtGlobalShortcut : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QKeySequence shortcut READ shortcut WRITE setShortcut)

public:
    explicit QxtGlobalShortcut(QObject* parent = nullptr);
    explicit QxtGlobalShortcut(const QKeySequence& shortcut, QObject* parent = nullptr);
    ~QxtGlobalShortcut() override;

    QKeySequence shortcut() const;
    // Releases the previous key (when there is one) and registers the new one;
    // returns whether that succeeded.
    bool setShortcut(const QKeySequence& shortcut);

    // A disabled shortcut stays registered; it only stops emitting activated().
    bool isEnabled() const;
    bool isRegistered() const;

    // Process-wide switch between the two delivery paths; on unless changed.
    // Only shortcuts created after a change take the application-event path.
    static bool isInApplicationMode();
    static void setInApplicationMode(bool on);

public slots:
    void setEnabled(bool enabled = true);
    void setDisabled(bool disabled = true);

signals:
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class QxtGlobalShortcutPrivate;
    QxtGlobalShortcutPrivate* m_private;
    bool m_registered = false;
    bool m_pressSeen = false;
};
