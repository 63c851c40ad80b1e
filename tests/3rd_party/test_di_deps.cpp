#include <di++/di++>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

class CAbstractShooter
{
public:
    virtual ~CAbstractShooter() = default;
    virtual int kind() const = 0;
};

class CScreenShooter : public CAbstractShooter
{
public:
    int kind() const override { return 1; }
};

class CWebcamShooter : public CAbstractShooter
{
public:
    int kind() const override { return 2; }
};

class CAbstractStore
{
public:
    virtual ~CAbstractStore() = default;
};

class CStore : public CAbstractStore
{
};

struct SClock
{
};

struct SEmptyMemberType
{
};

const char* const kDeathArgument = "--build-bundle-with-empty-member";

// Run in a child process: must end in the bundle's assertion.
int buildBundleWithEmptyMember()
{
    di::Deps<SClock, SEmptyMemberType> deps(std::make_shared<SClock>(), nullptr);
    return 0;   // not reached when assertions are on
}

} // namespace

class TestDiDeps : public QObject
{
    Q_OBJECT

private slots:
    void wideningConversionSharesTheSameObjects()
    {
        auto store = std::make_shared<CStore>();
        auto clock = std::make_shared<SClock>();
        auto shooter = std::make_shared<CScreenShooter>();
        const di::Deps<SClock, CStore, CScreenShooter> large(clock, store, shooter);

        // Fewer types, interfaces in place of concrete classes, another order.
        const di::Deps<CAbstractShooter, CAbstractStore> small(large);
        QCOMPARE(small.get<CAbstractStore>().get(), static_cast<CAbstractStore*>(store.get()));
        QCOMPARE(small.get<CAbstractShooter>().get(), static_cast<CAbstractShooter*>(shooter.get()));
        QCOMPARE(large.get<SClock>(), clock);
    }

    void repeatedTypeIsReadByPosition()
    {
        auto screen = std::make_shared<CScreenShooter>();
        auto webcam = std::make_shared<CWebcamShooter>();
        const di::Deps<CAbstractShooter, CAbstractShooter> deps(screen, webcam);
        QCOMPARE(deps.get<0>()->kind(), 1);
        QCOMPARE(deps.get<1>()->kind(), 2);
    }

    void conversionKeepsTheOrderOfARepeatedType()
    {
        auto screen = std::make_shared<CScreenShooter>();
        auto webcam = std::make_shared<CWebcamShooter>();
        const di::Deps<SClock, CScreenShooter, CWebcamShooter> all(std::make_shared<SClock>(), screen, webcam);
        const di::Deps<CAbstractShooter, CAbstractShooter> shooters(all);
        QCOMPARE(shooters.get<0>().get(), static_cast<CAbstractShooter*>(screen.get()));
        QCOMPARE(shooters.get<1>().get(), static_cast<CAbstractShooter*>(webcam.get()));
    }

    void copiesShareTheServices()
    {
        auto store = std::make_shared<CStore>();
        auto clock = std::make_shared<SClock>();
        QCOMPARE(store.use_count(), 1);
        {
            const di::Deps<CAbstractStore, SClock> deps(store, clock);
            QCOMPARE(store.use_count(), 2);
            const auto copy1 = deps;
            const auto copy2 = copy1;
            QCOMPARE(store.use_count(), 4);
            QCOMPARE(clock.use_count(), 4);
            QCOMPARE(copy2.get<SClock>(), clock);
        }
        QCOMPARE(store.use_count(), 1);
        QCOMPARE(clock.use_count(), 1);
    }

    void movingCopiesAndLeavesTheSourceIntact()
    {
        // A moved-from bundle would fail its destructor's check; a "move" must copy.
        auto clock = std::make_shared<SClock>();
        di::Deps<SClock> source(clock);
        di::Deps<SClock> target(std::move(source));
        QCOMPARE(source.get<SClock>(), clock);   // NOLINT(bugprone-use-after-move)
        QCOMPARE(target.get<SClock>(), clock);
        QCOMPARE(clock.use_count(), 3);
    }

    void emptyMemberAbortsWithTheAssertion()
    {
#ifdef NDEBUG
        QSKIP("assertions are compiled out in this build");
#endif
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kDeathArgument)});
        QVERIFY(child.waitForStarted(10000));
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);   // SIGABRT
        const QByteArray error = child.readAllStandardError();
        QVERIFY2(error.contains("Assertion `type' failed"), error.constData());
        QVERIFY2(error.contains("di++:72"), error.constData());
        QVERIFY2(error.contains("SEmptyMemberType"), error.constData());
    }
};

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kDeathArgument) == 0)
        return buildBundleWithEmptyMember();
    QCoreApplication app(argc, argv);
    TestDiDeps test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_di_deps.moc"
