// The plug-in Qt loads for QT_QPA_PLATFORM=pnguithreadpixmaps.
#include "CGuiThreadPixmapsIntegration.h"

#include <qpa/qplatformintegrationplugin.h>

class CGuiThreadPixmapsPlugin : public QPlatformIntegrationPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformIntegrationFactoryInterface_iid FILE "gui_thread_pixmaps.json")

public:
    QPlatformIntegration* create(const QString&, const QStringList&) override
    {
        return new CGuiThreadPixmapsIntegration;
    }
};

#include "CGuiThreadPixmapsPlugin.moc"
