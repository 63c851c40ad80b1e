#include "ui/windows/about_dialog/CAboutDialog.h"

#include "core/common/Helpers.h"
#include "core/common/Version.h"
#include "ui/config/UiConfig.h"

#include <QDate>
#include <QKeyEvent>
#include <QPixmap>

CAboutDialog::CAboutDialog(QWidget* parent)
    : CBasicWindowQt(parent)
{
    setupUi(this);
    setWindowTitle(QString());
    // The form's size as laid out on this screen becomes the window's size.
    showNormal();
    setFixedSize(size());

    QPixmap logo(QStringLiteral(":/images/logo.svg"));
    logo.setDevicePixelRatio(devicePixelRatio());
    if (devicePixelRatio() <= 1.0)
        logo = logo.scaled(55, 55, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    c_logo->setPixmap(logo);

    c_version->setText(QStringLiteral("Version %1 (%2)")
                           .arg(Util::shortVersion())
                           .arg(Util::buildNumber()));
    const QString website = PN::Ui::Config::websiteUrl();
    // A link takes its colour from the text, not from the style sheet: the palette's green.
    c_websiteLink->setText(
        QStringLiteral("<a href=\"%1\" style=\"color: #40a06b;\">%1</a>").arg(website.toHtmlEscaped()));
    c_copyright->setText(QStringLiteral("\u00a9 %1 Pendulo").arg(QDate::currentDate().year()));

    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/about_dialog.qss"))));
}

// Esc closes it, as any desktop dialog.
void CAboutDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        close();
    else
        CBasicWindowQt::keyPressEvent(event);
}
