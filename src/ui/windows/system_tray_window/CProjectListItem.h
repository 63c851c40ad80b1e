#pragma once
// One row of the tray window's recent projects: name, when it was last tracked
// and a Start, Stop or Sync button.
#include "core/api/SProject.h"
#include "ui/widgets/CCustomWidget.h"

#include <QMetaObject>
#include <QPixmap>

class CFeedbackButton;
class CFeedbackSvgWidget;
class QGridLayout;
class QLabel;
class QSvgWidget;

class CProjectListItem : public CCustomWidget
{
    Q_OBJECT

public:
    explicit CProjectListItem(QWidget* parent);

    void setProject(const QString& name, PN::Api::ProjectId projectId, const QString& timeText, bool isTracked,
                    bool isServerAvailable, bool isUploadActive, bool hasOfflineActivities,
                    const QPixmap& clockPixmap, const QString& offlineDurationText);
    void setTimeText(const QString& text);

    PN::Api::ProjectId projectId() const { return m_projectId; }
    bool isTracked() const { return m_isTracked; }

signals:
    void trackingToggled(PN::Api::ProjectId projectId);
    void offlineProjectSyncRequested();

private:
    void setupButton(bool isTracked, bool isServerAvailable, bool offlineWithData, const QString& offlineDurationText);

    static constexpr int kRowHeight = 54;
    static constexpr QSize kToggleButtonSize{50, 24};
    static constexpr QSize kSyncButtonSize{58, 24};

    PN::Api::ProjectId m_projectId = 0;
    bool m_isTracked = false;
    QGridLayout* m_grid = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_clock = nullptr;
    QLabel* m_time = nullptr;
    QSvgWidget* m_uploadIndicator = nullptr;
    CFeedbackSvgWidget* m_offlinePrompt = nullptr;
    CFeedbackButton* m_button = nullptr;
    QMetaObject::Connection m_buttonConnection;
};
