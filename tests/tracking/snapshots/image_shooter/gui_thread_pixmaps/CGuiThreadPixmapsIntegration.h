#pragma once
// A platform of Qt's own kind that, as Qt allows a platform to, keeps pixmaps
// to the GUI thread: a QPixmap made on another thread is null, with Qt's
// warning. One 1280 x 800 screen, no windows on any display.
#include <qpa/qplatformintegration.h>

#include <memory>

class CGuiThreadPixmapsIntegration : public QPlatformIntegration
{
public:
    CGuiThreadPixmapsIntegration();
    ~CGuiThreadPixmapsIntegration() override;

    void initialize() override;
    bool hasCapability(Capability capability) const override;
    QPlatformWindow* createPlatformWindow(QWindow* window) const override;
    QPlatformBackingStore* createPlatformBackingStore(QWindow* window) const override;
    QAbstractEventDispatcher* createEventDispatcher() const override;
    QPlatformFontDatabase* fontDatabase() const override;

private:
    std::unique_ptr<QPlatformFontDatabase> m_fonts;
};
