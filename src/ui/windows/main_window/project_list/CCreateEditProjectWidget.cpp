#include "ui/windows/main_window/project_list/CCreateEditProjectWidget.h"

#include "core/common/Helpers.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/widgets/CFeedbackButton.h"
#include "ui/widgets/CStateFeedbackButton.h"
#include "ui/widgets/UiPalette.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
constexpr int kSaveWidth = 40;
constexpr int kBusySaveWidth = 95;
constexpr int kCancelWidth = 51;
} // namespace

CCreateEditProjectWidget::CCreateEditProjectWidget(const Deps& deps, QWidget* parent)
    : CCustomWidget(parent)
    , m_deps(deps)
{
    m_edit = new QLineEdit(this);
    m_edit->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setPlaceholderText(tr("Enter a project name…"));
    m_edit->setMaxLength(255);
    m_edit->installEventFilter(this);
    CWinUtil::setStyleProperty(m_edit, "empty", true);

    m_saveButton = new CStateFeedbackButton(this, tr("Save"), 10, QColor(), QColor(), QColor(), QColor(), 3);
    m_saveButton->setBackgroundColor(PN::Ui::kGreen);
    m_saveButton->setHoverColor(PN::Ui::kGreenLight);
    m_saveButton->setDisabledBackgroundColor(PN::Ui::kGreenPale);
    m_saveButton->setTextColor(Qt::white);
    m_saveButton->setFixedWidth(kSaveWidth);
    m_saveButton->setFontSize(12);
    m_saveButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_saveButton->setEnabled(false);
    m_saveButton->setState(0);

    m_cancelButton = new CFeedbackButton(this, tr("Cancel"), 10, QColor(), QColor(), QColor(), QColor(), 3);
    m_cancelButton->setBackgroundColor(QColor(0xa8, 0xa8, 0xa8));
    m_cancelButton->setHoverColor(QColor(0xbf, 0xbf, 0xbf));
    m_cancelButton->setTextColor(Qt::white);
    m_cancelButton->setFixedWidth(kCancelWidth);
    m_cancelButton->setFontSize(12);
    m_cancelButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit, 4);
    layout->addWidget(m_saveButton, 1);
    layout->addWidget(m_cancelButton, 1);

    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/create_edit_project_widget.qss"))));

    auto* projects = m_deps.get<CAbstractProjectList>().get();
    connect(m_edit, &QLineEdit::textChanged, this, &CCreateEditProjectWidget::onTextChanged);
    connect(m_saveButton, &QPushButton::clicked, this, &CCreateEditProjectWidget::onSave);
    connect(m_cancelButton, &QPushButton::clicked, this, &CCreateEditProjectWidget::onCancel);
    connect(m_deps.get<CAbstractTrackingManager>().get(), &CAbstractTrackingManager::trackingChanged, this,
            &CCreateEditProjectWidget::updateSaveButtonState);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this, [this](bool available) {
                updateSaveButtonState();
                if (!available)
                    hide();
            });
    connect(projects, &CAbstractProjectList::itemsChanged, this, &CCreateEditProjectWidget::updateSaveButtonState);
    connect(projects, &CAbstractProjectList::editProjectInProgressChanged, this,
            &CCreateEditProjectWidget::onEditInProgressChanged);
    connect(projects, &CAbstractProjectList::projectCreated, this, &CCreateEditProjectWidget::onProjectSaved);
    connect(projects, &CAbstractProjectList::projectEdited, this, &CCreateEditProjectWidget::onProjectSaved);
    // A failed request must not leave the edit read-only: the user corrects the
    // name or saves again.
    connect(projects, &CAbstractProjectList::createProjectFailed, this, [this] { m_edit->setReadOnly(false); });

    updateSaveButtonState();
}

void CCreateEditProjectWidget::startEditing(PN::Api::ProjectId projectId, const QString& projectName)
{
    m_projectId = projectId;
    m_projectName = projectName;
    if (projectId != 0) {
        m_edit->setText(projectName);
        m_edit->selectAll();
    }
    m_edit->setReadOnly(false);
    show();
    m_edit->selectAll();
    m_edit->setFocus(Qt::OtherFocusReason);
    // The rule depends on the project being renamed, which the text may not reveal.
    updateSaveButtonState();
}

void CCreateEditProjectWidget::focusEdit()
{
    m_edit->setFocus(Qt::OtherFocusReason);
}

void CCreateEditProjectWidget::updateSaveButtonState()
{
    auto projects = m_deps.get<CAbstractProjectList>();
    if (projects->isEditProjectInProgress()) {
        m_saveButton->setState(3);
        m_saveButton->setText(tr("Saving"));
        return;
    }
    int state = 2;
    const QString name = m_edit->text().trimmed();
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
        state = 0;
    else if (m_deps.get<CAbstractTrackingManager>()->isTracking())
        state = 0;
    else if (name.isEmpty())
        state = 0;
    else if (m_projectId != 0 && name == projects->project(m_projectId).name)
        state = 0;
    m_saveButton->setState(state);
    m_saveButton->setText(tr("Save"));
}

void CCreateEditProjectWidget::onTextChanged(const QString& text)
{
    const bool empty = text.trimmed().isEmpty();
    CWinUtil::setStyleProperty(m_edit, "empty", empty);
    m_saveButton->setEnabled(!empty);
    m_saveButton->setState(empty ? 0 : 2);
    updateSaveButtonState();
}

void CCreateEditProjectWidget::onSave()
{
    // Sent as validated: the blanks around the name are not part of it.
    const QString name = m_edit->text().trimmed();
    if (name.isEmpty())
        return;
    m_edit->setReadOnly(true);
    auto projects = m_deps.get<CAbstractProjectList>();
    auto tracker = m_deps.get<CAbstractUsageTracker>();
    if (m_projectId != 0) {
        projects->editProject(m_projectId, name);
        tracker->trackUiControlInteracted("Button", "Rename Project");
    } else {
        projects->createProject(name);
        tracker->trackUiControlInteracted("Button", "Create Project");
    }
}

void CCreateEditProjectWidget::onCancel()
{
    hide();
    m_deps.get<CAbstractUsageTracker>()->trackUiControlInteracted(
        "Button", m_projectId != 0 ? "Cancel Editing Project Name" : "Cancel Creating New Project");
}

void CCreateEditProjectWidget::onEditInProgressChanged()
{
    if (m_deps.get<CAbstractProjectList>()->isEditProjectInProgress()) {
        m_cancelButton->hide();
        m_saveButton->setFixedWidth(kBusySaveWidth);
    } else {
        m_cancelButton->show();
        m_saveButton->setFixedWidth(kSaveWidth);
    }
    updateSaveButtonState();
}

void CCreateEditProjectWidget::onProjectSaved()
{
    m_edit->clear();
    hide();
}

bool CCreateEditProjectWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::MouseButtonPress) {
            emit editBoxActivated();
        } else if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Escape:
                emit m_cancelButton->clicked();
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (!m_edit->text().isEmpty() && m_saveButton->state() == 2)
                    emit m_saveButton->clicked();
                break;
            case Qt::Key_Down:
                emit keyDownPressed();
                break;
            default:
                break;
            }
        }
    }
    return CCustomWidget::eventFilter(watched, event);
}

void CCreateEditProjectWidget::showEvent(QShowEvent* event)
{
    CCustomWidget::showEvent(event);
    emit visibilityChanged(true);
}

void CCreateEditProjectWidget::hideEvent(QHideEvent* event)
{
    CCustomWidget::hideEvent(event);
    emit visibilityChanged(false);
}
