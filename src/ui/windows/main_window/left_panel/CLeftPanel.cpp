/*
 * Builds the sidebar and keeps its two page buttons, the avatar and the tooltip in step with the
 * user, the projects, the server's availability and the tracking requirements. Clicks become
 * signals of the panel, and selectItem lets other code move the selection without a click. The
 * manual entry button is governed by two methods that test the same three conditions: one enables
 * it, the other explains why it is disabled. A picture passes through setAvatar, and resetAvatar
 * puts the placeholder back.
 */
#include "ui/windows/main_window/left_panel/CLeftPanel.h"

#include "core/logging/Log.h"
#include "core/projects/CAbstractProjectList.h"
#include "core/server/availability/CAbstractApiServerAvailabilityChecker.h"
#include "core/user/CUser.h"
#include "tracking/manager/CAbstractTrackingManager.h"
#include "tracking/requirements/CAbstractTrackingRequirementsManager.h"
#include "ui/widgets/CFeedbackButton.h"
#include "ui/widgets/CSidebarButton.h"
#include "ui/windows/helpers/win_util/CWinUtil.h"

#include <QBoxLayout>
#include <QImage>
#include <QPainter>

// Qt's own blur (the one of its blur effect); exported by Qt Widgets, without
// a public header.
void qt_blurImage(QPainter* painter, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                  int transposed = 0);

namespace {
const QString kImages = QStringLiteral(":/images/main_window/");
// The size is in logical pixels. The avatar is square, and setAvatar uses only the width.
const QSize kAvatarSize(41, 41);

// Makes a button without a caption, so the accessibility texts are what names it for a screen
// reader. Both icon names are relative to kImages.
CFeedbackButton* iconButton(QWidget* parent, const QSize& iconSize, const QString& accessibilityText,
                            const QString& description, const QString& icon, const QString& hoverIcon)
{
    auto* button = new CFeedbackButton(parent, QString(), 10, QColor(), QColor(), QColor(), QColor(), 3);
    button->setFixedIconSize(iconSize);
    button->setAccessibilityText(accessibilityText);
    button->setAccessibleDescription(description);
    button->setIconFile(kImages + icon);
    button->setHoverIconFile(kImages + hoverIcon);
    return button;
}
} // namespace

CLeftPanel::CLeftPanel(const Deps& deps, QWidget* parent)
    : CCustomWidget(parent)
    , m_deps(deps)
    , m_noProjectToolTip(tr("You need to have at least one project<br/>to be able to add manual time entry"))
    , m_offlineToolTip(tr("You can't add manual time<br/>entry in offline mode"))
    , m_disallowedToolTip(tr("Manual Time Entry is<br/>disallowed for all your projects"))
{
    setFixedWidth(100);
    setObjectName(QStringLiteral("c_leftPanel"));

    m_profileButton = new CSidebarButton(this);
    m_profileButton->setFixedHeight(79);
    // The placeholder stands until avatarChanged delivers a usable picture.
    resetAvatar();
    m_profileButton->setTextElideMode(Qt::ElideRight);
    // The caption is the user's name, so any markup in it must be shown literally. The manual
    // entry button keeps its text format because its caption contains a line break tag.
    m_profileButton->setTextFormat(Qt::PlainText);
    m_profileButton->setAccessibleName(tr("User name"));
    m_profileButton->setAccessibleDescription(tr("Shows main page where you can track time"));

    m_manualTimeEntryButton = new CSidebarButton(this);
    m_manualTimeEntryButton->setFixedHeight(79);
    m_manualTimeEntryButton->setSvgIcon(kImages + QStringLiteral("manual-time-entry.svg"), QSize(26, 21));
    m_manualTimeEntryButton->setText(tr("Manual<br/>Time Entry"));
    m_manualTimeEntryButton->setAccessibleName(tr("Manual Time Entry"));
    m_manualTimeEntryButton->setAccessibleDescription(tr("Shows manual time entry page"));

    m_preferencesButton = iconButton(this, QSize(20, 20), tr("Open Preferences"), tr("Opens preferences dialog"),
                                     QStringLiteral("cog_icon.svg"), QStringLiteral("cog_icon_hovered.svg"));
    m_preferencesButton->setObjectName(QStringLiteral("c_preferencesButton"));
    m_signOutButton = iconButton(this, QSize(18, 18), tr("Sign Out"), tr("Signs out current user"),
                                 QStringLiteral("exit_icon.svg"), QStringLiteral("exit_icon_hovered.svg"));
    m_signOutButton->setObjectName(QStringLiteral("c_signOutButton"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_profileButton);
    layout->addWidget(m_manualTimeEntryButton);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(20);
    bottom->addWidget(m_preferencesButton);
    bottom->addWidget(m_signOutButton);
    layout->addLayout(bottom);
    layout->setAlignment(bottom, Qt::AlignBottom | Qt::AlignHCenter);
    layout->addSpacing(20);

    // The signal goes out before the other button is deselected, so slots connected directly run
    // while that button may still be selected. The same holds for the handler below.
    connect(m_profileButton, &CSidebarButton::clicked, this, [this] {
        emit profileClicked();
        m_manualTimeEntryButton->deselect();
    });
    connect(m_manualTimeEntryButton, &CSidebarButton::clicked, this, [this] {
        emit manualTimeEntryClicked();
        m_profileButton->deselect();
    });
    connect(m_preferencesButton, &QPushButton::clicked, this, &CLeftPanel::preferencesClicked);
    connect(m_signOutButton, &QPushButton::clicked, this, &CLeftPanel::signOutClicked);

    auto* user = m_deps.get<CUser>().get();
    auto* projects = m_deps.get<CAbstractProjectList>().get();
    auto* tracking = m_deps.get<CAbstractTrackingManager>().get();
    auto* availability = m_deps.get<CAbstractApiServerAvailabilityChecker>().get();
    connect(user, &CUser::avatarChanged, this, &CLeftPanel::setAvatar);
    connect(user, &CUser::userInfoChanged, this, [this](const PN::Api::SUserInfo& info) {
        m_profileButton->setText(info.name);
        m_profileButton->setToolTip(info.email);
    });
    // A new sign-in starts on the project page and drops the previous user's picture, which would
    // otherwise stay if the new user has none.
    connect(user, &CUser::signedIn, this, [this] {
        selectItem(5);
        resetAvatar();
    });
    // Enabled state and tooltip depend on the same facts but are refreshed by separate
    // connections; a new condition needs its signal connected to both methods.
    connect(projects, &CAbstractProjectList::countChanged, this, &CLeftPanel::updateManualTimeEntryButtonEnableState);
    connect(tracking, &CAbstractTrackingManager::trackingChanged, this,
            &CLeftPanel::updateManualTimeEntryButtonEnableState);
    connect(availability, &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
            &CLeftPanel::updateManualTimeEntryButtonEnableState);
    connect(projects, &CAbstractProjectList::itemsChanged, this, &CLeftPanel::setupManualTimeEntryButtonTooltip);
    connect(tracking, &CAbstractTrackingManager::trackingChanged, this,
            &CLeftPanel::setupManualTimeEntryButtonTooltip);
    connect(availability, &CAbstractApiServerAvailabilityChecker::availabilityChanged, this,
            &CLeftPanel::setupManualTimeEntryButtonTooltip);
    // New requirements may forbid what the manual entry page offers: back to the projects.
    connect(m_deps.get<CAbstractTrackingRequirementsManager>().get(),
            &CAbstractTrackingRequirementsManager::trackingRequirementsChanged, this, [this] {
                // The button is brought up to date before the selection leaves it. profileClicked
                // is emitted explicitly so that the window changes the page although nobody
                // clicked.
                updateManualTimeEntryButtonEnableState();
                setupManualTimeEntryButtonTooltip();
                selectItem(5);
                emit profileClicked();
            });

    m_profileButton->select();
    updateManualTimeEntryButtonEnableState();
}

// Exactly one of the two buttons ends up selected. An unknown page number is only logged and
// leaves the selection as it was.
void CLeftPanel::selectItem(int pageId)
{
    if (pageId == 5) {
        m_profileButton->select();
        m_manualTimeEntryButton->deselect();
    } else if (pageId == 6) {
        m_manualTimeEntryButton->select();
        m_profileButton->deselect();
    } else {
        logWarning(QStringLiteral("Unexpected Id in CLeftPanel::selectItem"));
    }
}

// All three conditions must hold: offline, for instance, the button is disabled however many
// projects there are. setupManualTimeEntryButtonTooltip tests the same conditions, so the two must
// be changed together.
void CLeftPanel::updateManualTimeEntryButtonEnableState()
{
    m_manualTimeEntryButton->setEnabled(m_deps.get<CAbstractTrackingRequirementsManager>()->isManualTimeEntryAllowed()
                                        && !m_deps.get<CAbstractProjectList>()->isEmpty()
                                        && m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable());
}

// Gives only the first reason that applies, in the order offline, no project, disallowed. Offline
// with an empty list therefore shows the offline text. When an entry can be made the text stays
// empty, which removes the tooltip.
void CLeftPanel::setupManualTimeEntryButtonTooltip()
{
    QString text;
    if (!m_deps.get<CAbstractApiServerAvailabilityChecker>()->isAvailable())
        text = m_offlineToolTip;
    else if (m_deps.get<CAbstractProjectList>()->isEmpty())
        text = m_noProjectToolTip;
    else if (!m_deps.get<CAbstractTrackingRequirementsManager>()->isManualTimeEntryAllowed())
        text = m_disallowedToolTip;
    // The button's own tooltip: a disabled button's caption shows none.
    m_manualTimeEntryButton->QWidget::setToolTip(text);
}

// Turns a picture of any shape into a round icon: scale, mask, blur, then mark with the screen's
// pixel ratio. A null pixmap leaves the current icon in place.
void CLeftPanel::setAvatar(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return;
    // Works in device pixels to stay sharp on dense screens: at a ratio of 2 the side is 82, at
    // 1.5 it is 61 because the conversion cuts off the fraction. The aspect ratio is ignored, so
    // the result is square and the mask gives a circle, though an oblong picture is squeezed.
    const qreal ratio = m_profileButton->devicePixelRatioF();
    const int side = int(kAvatarSize.width() * ratio);
    QImage image = pixmap.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32);
    // The mask needs the alpha channel that the conversion to ARGB32 provides.
    CWinUtil::makeCircleMask(image);
    // A light blur over the masked picture softens the disc's edge and the scaling.
    QImage blurred = image.copy();
    {
        // The blur works on the copy and paints it over the sharp picture, which stays underneath.
        // The inner block ends the painter before the image is converted to a pixmap.
        QPainter painter(&image);
        qt_blurImage(&painter, blurred, 3.0, true, false);
    }
    QPixmap result = QPixmap::fromImage(image, Qt::NoOpaqueDetection | Qt::DiffuseAlphaDither);
    // Without the ratio Qt would take the 82 device pixels for 82 logical ones instead of 41.
    result.setDevicePixelRatio(ratio);
    m_profileButton->setIcon(result, kAvatarSize);
}

void CLeftPanel::resetAvatar()
{
    m_profileButton->setSvgIcon(kImages + QStringLiteral("no_user_avatar.svg"), kAvatarSize);
}
