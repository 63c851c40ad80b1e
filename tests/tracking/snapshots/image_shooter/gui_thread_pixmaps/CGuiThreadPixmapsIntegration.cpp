#include "CGuiThreadPixmapsIntegration.h"

#include <QtGui/private/qgenericunixeventdispatcher_p.h>
#include <QtGui/private/qgenericunixfontdatabase_p.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

class CScreen : public QPlatformScreen
{
public:
    QRect geometry() const override { return QRect(0, 0, 1280, 800); }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }
};

} // namespace

CGuiThreadPixmapsIntegration::CGuiThreadPixmapsIntegration() : m_fonts(std::make_unique<QGenericUnixFontDatabase>())
{
}

CGuiThreadPixmapsIntegration::~CGuiThreadPixmapsIntegration() = default;

void CGuiThreadPixmapsIntegration::initialize()
{
    QWindowSystemInterface::handleScreenAdded(new CScreen);
}

bool CGuiThreadPixmapsIntegration::hasCapability(Capability capability) const
{
    return capability != ThreadedPixmaps && QPlatformIntegration::hasCapability(capability);
}

QPlatformWindow* CGuiThreadPixmapsIntegration::createPlatformWindow(QWindow* window) const
{
    return new QPlatformWindow(window);
}

QPlatformBackingStore* CGuiThreadPixmapsIntegration::createPlatformBackingStore(QWindow*) const
{
    return nullptr;
}

QAbstractEventDispatcher* CGuiThreadPixmapsIntegration::createEventDispatcher() const
{
    return createUnixEventDispatcher();
}

QPlatformFontDatabase* CGuiThreadPixmapsIntegration::fontDatabase() const
{
    return m_fonts.get();
}
