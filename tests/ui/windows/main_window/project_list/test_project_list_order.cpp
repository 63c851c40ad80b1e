// The six display orders of the project list, and what any other value means.
#include "ui/windows/main_window/project_list/ProjectListOrder.h"

#include <QTest>
#include <QTimeZone>

using PN::Api::ProjectList;
using PN::Api::SProject;

namespace {

SProject project(int id, const QString& name, int createdDay)
{
    SProject p;
    p.id = id;
    p.name = name;
    p.createdAt = QDateTime(QDate(2026, 3, createdDay), QTime(9, 0), QTimeZone::utc());
    return p;
}

QList<int> ids(const ProjectList& list)
{
    QList<int> result;
    for (const auto& p : list)
        result.append(p.id);
    return result;
}

} // namespace

class TestProjectListOrder : public QObject
{
    Q_OBJECT

private slots:
    void orders_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QList<int>>("expected");
        // The list's own order: offline, 1 "beta" (day 5), 2 "Alpha" (day 9),
        // 3 "Zulu" (day 1), 4 "Émile" (day 7). Recent work: 3, then 1.
        QTest::newRow("0 last tracked (asc): most recent first") << 0 << QList<int>{-1, 3, 1, 2, 4};
        QTest::newRow("1 last tracked (desc): reversed, offline first") << 1 << QList<int>{-1, 4, 2, 1, 3};
        QTest::newRow("2 name A-Z: upper case before lower, accents last") << 2 << QList<int>{-1, 2, 3, 1, 4};
        QTest::newRow("3 name Z-A") << 3 << QList<int>{-1, 4, 1, 3, 2};
        QTest::newRow("4 created (asc): newest first") << 4 << QList<int>{-1, 2, 4, 1, 3};
        QTest::newRow("5 created (desc): oldest first") << 5 << QList<int>{-1, 3, 1, 4, 2};
        QTest::newRow("9 unknown: name A-Z") << 9 << QList<int>{-1, 2, 3, 1, 4};
    }

    void orders()
    {
        QFETCH(int, method);
        QFETCH(QList<int>, expected);
        // The offline project sorts after "Alpha" by name and is the newest, so
        // only the final move puts it first.
        SProject offline = project(-1, QStringLiteral("Offline Project"), 20);
        const ProjectList items{offline, project(1, QStringLiteral("beta"), 5), project(2, QStringLiteral("Alpha"), 9),
                                project(3, QStringLiteral("Zulu"), 1), project(4, QStringLiteral("Émile"), 7)};
        const ProjectList recent{items.at(0), items.at(3), items.at(1), items.at(2), items.at(4)};
        QCOMPARE(ids(PN::Ui::orderProjects(items, recent, method)), expected);
        // The lists it was given stay as they were.
        QCOMPARE(ids(items), (QList<int>{-1, 1, 2, 3, 4}));
    }

    void withoutOfflineProject()
    {
        const ProjectList items{project(1, QStringLiteral("b"), 1), project(2, QStringLiteral("a"), 2)};
        QCOMPARE(ids(PN::Ui::orderProjects(items, items, 1)), (QList<int>{2, 1}));
        QCOMPARE(ids(PN::Ui::orderProjects({}, {}, 4)), QList<int>{});
    }
};

QTEST_GUILESS_MAIN(TestProjectListOrder)
#include "test_project_list_order.moc"
