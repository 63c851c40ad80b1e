#include "ui/windows/system_tray_window/CSystemTrayTrackingArea.h"

#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "ui/windows/helpers/formatters/CAbstractTimeDurationStringifier.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTime>

CSystemTrayTrackingArea::CSystemTrayTrackingArea(QWidget* parent, const Deps& deps)
    : CCustomWidget(parent)
    , m_deps(deps)
{
    setAccessibleDescription(tr("Overview of currently active project"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);

    m_startTime = new QLabel(this);
    m_startTime->setObjectName(QStringLiteral("c_startTimeLabel"));
    m_startTime->setAccessibleDescription(tr("Time when tracking started"));
    layout->addWidget(m_startTime, 0, Qt::AlignHCenter);

    m_duration = new QLabel(QStringLiteral("0.00"), this);
    m_duration->setObjectName(QStringLiteral("c_durationLabel"));
    m_duration->setMinimumHeight(40);
    m_duration->setAccessibleDescription(tr("Length of current tracking session"));
    layout->addWidget(m_duration, 0, Qt::AlignCenter);

    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("c_activityDescription"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setFixedWidth(parent->width() - 50);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setAccessibleDescription(tr("Current activity description"));
    layout->addWidget(m_description, 0, Qt::AlignHCenter);

    m_switch = new QPushButton(tr("Switch Activity"), this);
    m_switch->setObjectName(QStringLiteral("c_switchActivityLabel"));
    m_switch->setFlat(true);
    m_switch->setAccessibleDescription(tr("Switch to a new activity"));
    layout->addWidget(m_switch, 0, Qt::AlignHCenter);

    auto trackingManager = m_deps.get<CAbstractTrackingManager>();
    connect(trackingManager.get(), &CAbstractTrackingManager::activityDescriptionUpdated, this,
            &CSystemTrayTrackingArea::updateDescription);
    connect(trackingManager.get(), &CAbstractTrackingManager::secondsElapsedSinceSessionStartChanged, this,
            &CSystemTrayTrackingArea::updateDuration);
    connect(m_switch, &QPushButton::clicked, this,
            [this] { emit menuItemClicked(PN::Ui::Config::ChangeActivityDescription); });
    connect(trackingManager.get(), &CAbstractTrackingManager::trackingStopped, this, [this] {
        m_startTime->clear();
        m_startTimeShown = false;
    });
}

void CSystemTrayTrackingArea::refresh()
{
    m_switch->setVisible(m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable());
    if (!m_deps.get<CAbstractTrackingManager>()->isTracking()) {
        hide();
        return;
    }
    if (!m_startTimeShown)
        updateStartTime();
    updateDescription();
    updateDuration();
    show();
}

void CSystemTrayTrackingArea::updateStartTime()
{
    m_startTimeShown = true;
    const int elapsed = m_deps.get<CAbstractTrackingManager>()->elapsedTimeInfo().secondsElapsed;
    const QTime started = QTime::currentTime().addSecs(-elapsed);
    m_startTime->setText(tr("Started at %1").arg(QLocale().toString(started, QLocale::ShortFormat)));
}

void CSystemTrayTrackingArea::updateDescription()
{
    const QString description = m_deps.get<CAbstractTrackingManager>()->activityDescription();
    if (description.isEmpty()) {
        m_description->setProperty("empty", true);
        m_description->setText(tr("Unnamed activity"));
    } else {
        m_description->setProperty("empty", false);
        // Measured in the font of the new state: the unnamed look is italic.
        CWinUtil::repolishWidget(m_description);
        m_description->setText(
            m_description->fontMetrics().elidedText(description, Qt::ElideRight, m_description->width()));
    }
    CWinUtil::repolishWidget(m_description);
}

void CSystemTrayTrackingArea::updateDuration()
{
    const int elapsed = m_deps.get<CAbstractTrackingManager>()->elapsedTimeInfo().secondsElapsed;
    const QString text = m_deps.get<CAbstractTimeDurationStringifier>()->toLongString(elapsed);
    if (text == m_duration->text())
        return;
    m_duration->setText(text);
    m_duration->setProperty("offline", !m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable());
    CWinUtil::repolishWidget(m_duration);
    m_duration->repaint();
}
