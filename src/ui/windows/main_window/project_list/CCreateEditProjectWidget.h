#pragma once
// The one-line editor that creates a project or renames one in place: a name
// edit, Save and Cancel. Save is allowed only online, while not tracking, with a
// non-blank name that differs from the current one; while any create or rename
// request is pending Save shows "Saving". Closes on every reported creation or
// rename. It consumes no event.
#include "core/api/SProject.h"
#include "ui/widgets/CCustomWidget.h"

#include <di++/di++>

class CAbstractApiServerAvailabilityChecker;
class CAbstractProjectList;
class CAbstractTrackingManager;
class CAbstractUsageTracker;
class CFeedbackButton;
class CStateFeedbackButton;
class QLineEdit;

class CCreateEditProjectWidget : public CCustomWidget
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractProjectList, CAbstractTrackingManager, CAbstractApiServerAvailabilityChecker,
                          CAbstractUsageTracker>;

    CCreateEditProjectWidget(const Deps& deps, QWidget* parent);

    // projectId 0 creates a project (the edit keeps its text); any other id
    // renames that project, starting from projectName.
    void startEditing(PN::Api::ProjectId projectId, const QString& projectName);
    void focusEdit();
    PN::Api::ProjectId projectId() const { return m_projectId; }

    QLineEdit* edit() const { return m_edit; }
    CStateFeedbackButton* saveButton() const { return m_saveButton; }
    CFeedbackButton* cancelButton() const { return m_cancelButton; }

signals:
    void keyDownPressed();
    void editBoxActivated();
    void visibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSaveButtonState();
    void onTextChanged(const QString& text);
    void onSave();
    void onCancel();
    void onEditInProgressChanged();
    void onProjectSaved();

    Deps m_deps;
    PN::Api::ProjectId m_projectId = 0;
    QString m_projectName;
    QLineEdit* m_edit = nullptr;
    CStateFeedbackButton* m_saveButton = nullptr;
    CFeedbackButton* m_cancelButton = nullptr;
};
