#include "ui/windows/preferences_window/CPreferencesWindow_Lin.h"

#include "core/common/CAbstractSoftwareUpdater.h"
#include "core/settings/CAbstractSettingList.h"
#include "tracking/input/CAbstractInputActivityMonitor.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"
#include "ui/windows/helpers/win_util/WidgetToolTip.h"
#include "ui/windows/preferences_window/CPreferencesTabWidget.h"
#include "ui/windows/preferences_window/CPreferencesWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QStyledItemDelegate>

CPreferencesWindow_Lin::CPreferencesWindow_Lin(const Deps& deps)
    : CCommonPreferencesWindow(deps)
    , m_linDeps(deps)
    , m_ui(new Ui::CPreferencesWindow)
{
    m_ui->setupUi(this);
    initControls();
    // Automatic update checks are not offered here; the box stays bound.
    m_ui->c_checkForUpdates->hide();
    setStyleSheet(QStringLiteral("QWidget { font-family: Roboto; font-size: 14px; } QTabBar { font-size: 12px; } "));

    const auto refresh = [this] { refreshControls(); };
    connect(m_linDeps.get<CAbstractSettingList>().get(), &CAbstractSettingList::settingChanged, this, refresh);
    connect(m_linDeps.get<CAbstractSoftwareUpdater>().get(), &CAbstractSoftwareUpdater::automaticChecksEnabledChanged,
            this, refresh);
    connect(m_linDeps.get<CAbstractInputActivityMonitor>().get(), &CAbstractInputActivityMonitor::validStatusChanged,
            this, refresh);

    m_ui->c_tabWidget->setCurrentIndex(0);
    setFixedSize(475, 350);
    CWinUtil::forEachChildWidget(this, [](QWidget* widget) { Util::setWidgetToolTip(widget, widget->toolTip(), 250); });
    // The flat look of the other windows (the application's sheet); drop-down
    // rows that follow it, which the style's own menu-like rows do not.
    setAttribute(Qt::WA_StyledBackground);
    for (QComboBox* box : findChildren<QComboBox*>())
        box->setItemDelegate(new QStyledItemDelegate(box));
    connectUsageTracking();

    // The scaling choice leaves the layout (it still writes its setting); it
    // sits in the row of the hidden update box, in line with the check boxes.
    m_ui->gridLayout_5->removeWidget(m_ui->c_scalingFactorsLabel);
    m_ui->gridLayout_5->removeWidget(m_ui->c_scalingFactors);
    m_ui->c_scalingFactorsLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_ui->c_scalingFactorsLabel->setGeometry(42, 112, 160, 27);
    m_ui->c_scalingFactors->setGeometry(200, 112, 120, 27);
}

CPreferencesWindow_Lin::~CPreferencesWindow_Lin()
{
    delete m_ui;
}
