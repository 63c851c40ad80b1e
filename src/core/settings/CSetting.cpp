#include "core/settings/CSetting.h"

#include "core/common/Helpers.h"

#include <QPointF>
#include <QSettings>
#include <QStringList>

CSetting::CSetting(const CSettingCore& core) : QObject(nullptr), CSettingCore(core)
{
}

CSetting::~CSetting() = default;

void CSetting::setValue(const QVariant& value, bool enforced)
{
    if (value == m_value && enforced == m_enforced) return;
    m_value = value;
    m_enforced = enforced;
    emit changed(m_value);
}

void CSetting::reset()
{
    setValue(m_defaultValue, false);
}

void CSetting::read(const QSettings& settings)
{
    if (m_scrambleKey.isEmpty()) {
        m_value = settings.value(m_key, m_defaultValue);
        return;
    }
    const QVariant stored = settings.value(m_key, m_defaultValue);
    // A hand-edited file may hold something that is no byte array (a list):
    // then the default stands.
    if (stored.canConvert<QByteArray>()) {
        m_value = Util::unscramble(stored.toByteArray(), m_scrambleKey);
    } else {
        m_value = m_defaultValue;
    }
}

void CSetting::save(QSettings& settings)
{
    if (m_scrambleKey.isEmpty()) {
        settings.setValue(m_key, m_value);
        return;
    }
    if (m_value.canConvert<QString>()) {
        const QString text = m_value.toString();
        settings.setValue(m_key, text.isEmpty() ? QByteArray("") : Util::scramble(text, m_scrambleKey));
    }
}

QString CSetting::valueToString() const
{
    if (!m_value.isValid()) return QString();
    switch (m_value.metaType().id()) {
    case QMetaType::QVariantMap: {
        QString text;
        const QVariantMap map = m_value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += QStringLiteral(", %1: \"%2\"").arg(it.key(), it.value().toString());
        return text.mid(2);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        const QVariantList list = m_value.toList();
        for (const QVariant& element : list) parts << element.toString();
        return parts.join(QLatin1Char(','));
    }
    case QMetaType::QPointF: {
        const QPointF point = m_value.toPointF();
        return QStringLiteral("(x: %1, y: %2)")
            .arg(QString::number(point.x(), 'g', -1), QString::number(point.y(), 'g', -1));
    }
    default:
        return m_value.toString();
    }
}

QString CSetting::valueForLog() const
{
    static const QString mask = QStringLiteral("********");
    if (m_id == PN::Core::Settings::RememberedAccessToken) return mask;
    const QString text = valueToString();
    if (m_id == PN::Core::Settings::ProxyPassword) return text.isEmpty() ? QString() : mask;
    return text;
}
