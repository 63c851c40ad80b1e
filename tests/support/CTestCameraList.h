#pragma once
// A camera list whose present cameras a test sets; refresh announces a change
// as the real list does when a camera is plugged in or out.
#include "tracking/snapshots/image_shooter/CAbstractCameraList.h"

namespace PN::Test {

class CTestCameraList : public CAbstractCameraList
{
    Q_OBJECT

public:
    // The cameras the next refresh finds.
    void plug(const QStringList& names) { m_present = names; }
    int refreshCount() const { return m_refreshCount; }

    bool hasSelectedCamera() const override { return !m_selected.isEmpty() && m_names.contains(m_selected); }
    QCameraDevice selectedCamera() const override { return {}; }
    QCameraDevice camera(const QString&) const override { return {}; }
    QString cameraDisplayName(const QString& name) const override
    {
        return m_names.contains(name) ? name + QStringLiteral(" (USB)") : QString();
    }
    QStringList cameraNames() const override { return m_names; }
    bool isEmpty() const override { return m_names.isEmpty(); }
    void refresh() override
    {
        ++m_refreshCount;
        if (m_present == m_names) return;
        m_names = m_present;
        emit cameraListChanged(m_names);
    }
    void setSelectedCamera(QString deviceName) override { m_selected = deviceName; }
    void requestPermission() override {}
    int permissionStatus() const override { return 0; }

private:
    QStringList m_present;
    QStringList m_names;
    QString m_selected;
    int m_refreshCount = 0;
};

} // namespace PN::Test
