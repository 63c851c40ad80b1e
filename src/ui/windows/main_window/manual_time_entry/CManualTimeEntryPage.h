#pragma once
// Page 6 of the main window: a form that records work done without tracking.
// Start time and duration move the end time, the end time changes the
// duration; an end earlier than the start means the next day. "Add Entry" is
// enabled only when the entry can be sent, and the page resets itself after a
// success.
#include "core/api/SProject.h"
#include "ui/windows/main_window/CAbstractBasePage.h"

#include <QDateTime>
#include <di++/di++>
#include <functional>

class CAbstractApiServerAvailabilityChecker;
class CAbstractManualTimeEntrySubmitter;
class CAbstractProjectList;
class CAbstractTrackingRequirementsManager;
class CAbstractUsageTracker;
class CDurationEdit;
class CStateFeedbackButton;
class CUser;
class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTextEdit;
class QTimeEdit;

class CManualTimeEntryPage : public CAbstractBasePage
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractProjectList, CAbstractManualTimeEntrySubmitter,
                          CAbstractApiServerAvailabilityChecker, CUser, CAbstractTrackingRequirementsManager,
                          CAbstractUsageTracker>;
    using Clock = std::function<QDateTime()>;

    CManualTimeEntryPage(const Deps& deps, QWidget* parent);

    void setupHeader(CHeader& header) override;
    // The source of "now" (the local clock by default); the form is reset with it.
    void setClock(const Clock& clock);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshProjects();
    void updateSubmitButton();
    void validateTimes();
    void submit();
    void resetForm();
    QDateTime now() const;
    // The entry's bounds: an end time before the start time lies on the next day.
    QDateTime startDateTime() const;
    QDateTime endDateTime() const;
    void adjustEndTime();

    Deps m_deps;
    Clock m_clock;
    QComboBox* m_projects = nullptr;
    QTextEdit* m_description = nullptr;
    QDateEdit* m_dateEdit = nullptr;
    QLineEdit* m_dateLineEdit = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QLabel* m_endDateLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    CDurationEdit* m_duration = nullptr;
    QTimeEdit* m_startTime = nullptr;
    QTimeEdit* m_endTime = nullptr;
    PN::Api::ProjectList m_listedProjects;
    CStateFeedbackButton* m_submitButton = nullptr;
};
