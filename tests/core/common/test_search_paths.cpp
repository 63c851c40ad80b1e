/*
 * Checks that the library and plugin directories are derived from the program's directory and
 * placed in front of what a search path variable already holds.
 */
#include "core/common/SearchPaths.h"

#include <QTest>

class TestSearchPaths : public QObject
{
    Q_OBJECT

private slots:
    void searchPathFoldsTheParentDirectory()
    {
        QCOMPARE(Util::librarySearchPath(QStringLiteral("/a/b/bin")), QByteArray("/a/b/lib:/a/b/plugins"));
        // A trailing slash must not change which directory counts as the parent.
        QCOMPARE(Util::librarySearchPath(QStringLiteral("/a/b/bin/")), QByteArray("/a/b/lib:/a/b/plugins"));
    }

    void prepend_data()
    {
        QTest::addColumn<QByteArray>("previous");   // null: unset
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unset") << QByteArray() << QByteArray("/a/b/lib:/a/b/plugins");
        // A variable that is set but empty must not leave a colon at the end: the dynamic loader
        // takes an empty entry in LD_LIBRARY_PATH as the current directory.
        QTest::newRow("empty") << QByteArray("") << QByteArray("/a/b/lib:/a/b/plugins");
        QTest::newRow("previous value") << QByteArray("/opt/x") << QByteArray("/a/b/lib:/a/b/plugins:/opt/x");
    }

    void prepend()
    {
        QFETCH(QByteArray, previous);
        QFETCH(QByteArray, expected);
        for (const char* name : {"LD_LIBRARY_PATH", "QT_PLUGIN_PATH"}) {
            // isNull() tells the "unset" row from the "empty" one; isEmpty() would be true for
            // both.
            if (previous.isNull())
                qunsetenv(name);
            else
                qputenv(name, previous);
            Util::prependToSearchPath(name, Util::librarySearchPath(QStringLiteral("/a/b/bin")));
            QCOMPARE(qgetenv(name), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestSearchPaths)
#include "test_search_paths.moc"
