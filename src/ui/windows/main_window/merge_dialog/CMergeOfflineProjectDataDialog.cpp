#include "ui/windows/main_window/merge_dialog/CMergeOfflineProjectDataDialog.h"

#include "core/common/Helpers.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "tracking/activity/activity_manager/CAbstractActivityManager.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/analytics/CAbstractUsageTracker.h"
#include "ui/windows/helpers/formatters/CStandardTimeDurationStringifier.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSvgWidget>

CMergeOfflineProjectDataDialog::CMergeOfflineProjectDataDialog(const Deps& deps)
    : QDialog(nullptr)
    , m_deps(deps)
{
    setObjectName(QStringLiteral("c_mergeOfflineProjectDataDialog"));
    setWindowTitle(QStringLiteral("Pendulo"));
    m_existingProjectChoice = new QRadioButton(tr("To an existing project:"), this);
    m_existingProjectChoice->setObjectName(QStringLiteral("c_existingProjectChoice"));
    m_newProjectChoice = new QRadioButton(tr("To a new project:"), this);
    m_newProjectChoice->setObjectName(QStringLiteral("c_newProjectChoice"));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("c_mergeSummary"));
    m_summary->setWordWrap(true);
    m_projects = new QComboBox(this);
    m_projects->setObjectName(QStringLiteral("c_mergeProjects"));
    m_newProjectName = new QLineEdit(this);
    m_newProjectName->setObjectName(QStringLiteral("c_newProjectName"));
    m_newProjectName->setPlaceholderText(tr("Enter a new project name"));
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Plain buttons: the platform's stock icons are not of our palette.
    for (QAbstractButton* button : m_buttons->buttons())
        button->setIcon(QIcon());

    connect(m_buttons, &QDialogButtonBox::accepted, this, &CMergeOfflineProjectDataDialog::onOkButtonClicked);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CMergeOfflineProjectDataDialog::onCancelButtonClicked);
    connect(m_existingProjectChoice, &QRadioButton::clicked, this,
            &CMergeOfflineProjectDataDialog::activateProjectListComboBox);
    connect(m_newProjectChoice, &QRadioButton::clicked, this,
            &CMergeOfflineProjectDataDialog::activateNewProjectLineEdit);
    connect(m_newProjectName, &QLineEdit::textChanged, this, &CMergeOfflineProjectDataDialog::checkOkButtonState);
    connect(m_deps.get<CAbstractProjectList>().get(), &CAbstractProjectList::itemsChanged, this,
            &CMergeOfflineProjectDataDialog::onProjectsChanged);
    connect(m_deps.get<CAbstractApiServerAvailabilityChecker>().get(),
            &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
            &CMergeOfflineProjectDataDialog::onAvailabilityChanged);
    // Tracking changes what there is to merge: the choice is void, nothing is merged.
    connect(m_deps.get<CAbstractTrackingManager>().get(), &CAbstractTrackingManager::trackingChanged, this,
            [this] { close(); });
    connect(m_projects, &QComboBox::activated, this,
            [this] { trackUsage("ComboBox", "Merge Offline Project Project List Selected"); });

    m_existingProjectChoice->click();

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(23);
    layout->setVerticalSpacing(10);
    layout->setContentsMargins(26, 28, 22, 17);
    auto* iconLayout = new QVBoxLayout;
    iconLayout->setContentsMargins(0, 3, 0, 0);
    auto* icon = new QSvgWidget(QStringLiteral(":/images/merge_offline_data_dialog/stopwatch-blue-icon.svg"), this);
    icon->setFixedSize(47, 47);
    iconLayout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(iconLayout, 0, 0, 2, 1, Qt::AlignTop);
    auto* title = new QLabel(tr("Select where you want to save your tracked data from offline mode."), this);
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    layout->addWidget(title, 0, 1, 1, 2, Qt::AlignBottom);
    layout->addWidget(m_summary, 1, 1, 1, 2, Qt::AlignTop);
    layout->addWidget(m_existingProjectChoice, 2, 1, 1, 2, Qt::AlignBottom);
    layout->addWidget(m_projects, 3, 2, Qt::AlignTop);
    layout->addWidget(m_newProjectChoice, 4, 1, 1, 2, Qt::AlignBottom);
    layout->addWidget(m_newProjectName, 5, 2, Qt::AlignTop);
    layout->addWidget(m_buttons, 6, 1, 1, 2, Qt::AlignBottom);
    for (int row : {0, 1})
        layout->setRowStretch(row, 1);
    for (int row : {2, 3, 4, 5})
        layout->setRowStretch(row, 2);
    layout->setRowStretch(6, 4);
    setFixedSize(420, 285);

    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/merge_offline_project_data_dialog.qss"))));
    onAvailabilityChanged(m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable());
}

void CMergeOfflineProjectDataDialog::refresh()
{
    m_trackChoices = false;
    fillProjects();
    const auto activities = m_deps.get<CAbstractActivityManager>();
    const int count = activities->offlineActivityCount();
    const qint64 seconds = activities->offlineUnsyncedDuration();
    m_summary->setText(QStringLiteral("%1 %2, total duration %3:")
                           .arg(count)
                           .arg(count < 2 ? tr("activity") : tr("activities"))
                           .arg(CStandardTimeDurationStringifier().toShortString(int(seconds))));
    m_newProjectName->clear();
    m_existingProjectChoice->click();
    m_trackChoices = true;
}

CMergeOfflineProjectDataDialog::SMergeTarget CMergeOfflineProjectDataDialog::mergeTarget() const
{
    SMergeTarget target;
    target.createNewProject = m_newProjectChoice->isChecked();
    if (m_existingProjectChoice->isChecked()) {
        target.projectId = m_projects->currentData(Qt::UserRole).toInt();
        target.projectName = m_projects->currentText();
    } else {
        target.projectName = m_newProjectName->text().trimmed();
    }
    return target;
}

void CMergeOfflineProjectDataDialog::activateProjectListComboBox()
{
    m_projects->setEnabled(true);
    m_newProjectName->setEnabled(false);
    checkOkButtonState();
    if (m_trackChoices)
        trackUsage("RadioButton", "Merge Offline Project Select Project");
}

void CMergeOfflineProjectDataDialog::activateNewProjectLineEdit()
{
    m_projects->setEnabled(false);
    m_newProjectName->setEnabled(true);
    checkOkButtonState();
    trackUsage("RadioButton", "Merge Offline Project To A New Project");
}

void CMergeOfflineProjectDataDialog::checkOkButtonState()
{
    bool enabled = m_projects->count() > 0;
    if (m_newProjectChoice->isChecked())
        enabled = !m_newProjectName->text().trimmed().isEmpty()
                  && m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable();
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(enabled);
}

void CMergeOfflineProjectDataDialog::onOkButtonClicked()
{
    accept();
    trackUsage("Button", "Merge Offline Project Accepted");
}

void CMergeOfflineProjectDataDialog::onCancelButtonClicked()
{
    reject();
    trackUsage("Button", "Merge Offline Project Canceled");
}

void CMergeOfflineProjectDataDialog::onProjectsChanged()
{
    fillProjects();
    checkOkButtonState();
}

void CMergeOfflineProjectDataDialog::fillProjects()
{
    m_projects->clear();
    for (const PN::Api::SProject& project : m_deps.get<CAbstractProjectList>()->items())
        if (project.id != -1)
            m_projects->addItem(project.name, project.id);
}

void CMergeOfflineProjectDataDialog::onAvailabilityChanged(bool available)
{
    // A checked choice stays checked while disabled; OK then waits for the server.
    m_newProjectChoice->setEnabled(available);
    m_newProjectChoice->setToolTip(available ? QString()
                                             : tr("You can not enter the new project name while you are offline"));
    checkOkButtonState();
}

void CMergeOfflineProjectDataDialog::trackUsage(const char* controlType, const char* title)
{
    m_deps.get<CAbstractUsageTracker>()->trackUiControlInteracted(controlType, title);
}
