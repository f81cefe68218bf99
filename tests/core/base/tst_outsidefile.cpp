#include "core/base/OutsideFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestOutsideFile : public QObject
{
    Q_OBJECT

private slots:
    void readsARegularFileWithinItsLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("punches.txt"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("0001 2026-11-02 08:01\n");
        out.close();
        QString problem;
        QCOMPARE(OutsideFile::read(path, 1024, problem), QByteArray("0001 2026-11-02 08:01\n"));
        QCOMPARE(problem, QString());
        QCOMPARE(OutsideFile::read(path, 21, problem), QByteArray());
        QVERIFY2(problem.contains(QStringLiteral("太大")), qPrintable(problem));
    }

    // Devices, pipes and folders are refused before a byte is read: none of them can hang or fill memory
    // (a hang would show as the test's time-out).
    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("endless device") << "/dev/zero";
        QTest::newRow("random device") << "/dev/urandom";
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("missing") << "missing";
    }
    void refusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = kind;
        if (kind == QLatin1String("fifo")) {
            path = dir.filePath(kind);
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            path = dir.path();
        } else if (kind == QLatin1String("missing")) {
            path = dir.filePath(kind);
        }
        QString problem;
        QCOMPARE(OutsideFile::read(path, 1 << 20, problem), QByteArray());
        QVERIFY(!problem.isEmpty());
        QVERIFY(!OutsideFile::open(path, 1 << 20, problem));
        QVERIFY(!problem.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOutsideFile)
#include "tst_outsidefile.moc"
