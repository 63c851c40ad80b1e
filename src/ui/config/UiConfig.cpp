#include "ui/config/UiConfig.h"

#include "ui_config.h"

namespace PN::Ui::Config {

QString webAppUrl()
{
    return QStringLiteral(PN_BUILD_WEB_APP_URL);
}

QString websiteUrl()
{
    return QStringLiteral(PN_BUILD_WEBSITE_URL);
}

} // namespace PN::Ui::Config
