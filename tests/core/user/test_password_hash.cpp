// The password check of offline sign-in: salted, slow, and strict about what
// it accepts.
#include "core/user/PasswordHash.h"

#include <QTest>

using namespace PN::User;

class TestPasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void matchesOnlyItsPassword()
    {
        const QString stored = hashPassword(QStringLiteral("s3cret é"));
        QVERIFY(verifyPassword(QStringLiteral("s3cret é"), stored));
        QVERIFY(!verifyPassword(QStringLiteral("s3cret e"), stored));
        QVERIFY(!verifyPassword(QString(), stored));
        QVERIFY(!stored.contains(QStringLiteral("s3cret")));
    }

    void freshSaltEachTime()
    {
        const QString a = hashPassword(QStringLiteral("same"));
        const QString b = hashPassword(QStringLiteral("same"));
        QVERIFY(a != b);
        QCOMPARE(a.section(QLatin1Char('$'), 0, 1), QStringLiteral("pbkdf2-sha256$%1").arg(kPasswordHashIterations));
        QCOMPARE(QByteArray::fromBase64(a.section(QLatin1Char('$'), 2, 2).toLatin1()).size(), kPasswordSaltBytes);
        QVERIFY(kPasswordHashIterations >= 200000);
    }

    // Known answer of PBKDF2-HMAC-SHA256 (password "password", salt "salt",
    // 200000 iterations, 32 bytes), computed independently with Python's hashlib.
    void knownAnswer()
    {
        const QString stored = QStringLiteral("pbkdf2-sha256$200000$%1$%2")
                                   .arg(QString::fromLatin1(QByteArray("saltsaltsaltsalt").toBase64()),
                                        QStringLiteral("2DwlYXfr7xbwA6m4cqM/CHwgVU0ynVxbPnYmddorTn4="));
        QVERIFY(verifyPassword(QStringLiteral("password"), stored));
    }

    void refusesMalformedOrWeak_data()
    {
        QTest::addColumn<QString>("stored");
        const QString good = hashPassword(QStringLiteral("pw"));
        const QStringList parts = good.split(QLatin1Char('$'));
        QTest::newRow("empty") << QString();
        QTest::newRow("other scheme") << QStringList{QStringLiteral("md5"), parts[1], parts[2], parts[3]}.join(QLatin1Char('$'));
        QTest::newRow("too few iterations") << QStringList{parts[0], QStringLiteral("1000"), parts[2], parts[3]}.join(QLatin1Char('$'));
        QTest::newRow("short salt") << QStringList{parts[0], parts[1], QStringLiteral("YWJj"), parts[3]}.join(QLatin1Char('$'));
        QTest::newRow("bad base64") << QStringList{parts[0], parts[1], QStringLiteral("!!!"), parts[3]}.join(QLatin1Char('$'));
        QTest::newRow("extra field") << good + QStringLiteral("$x");
    }

    void refusesMalformedOrWeak()
    {
        QFETCH(QString, stored);
        QVERIFY(!verifyPassword(QStringLiteral("pw"), stored));
    }
};

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "test_password_hash.moc"
