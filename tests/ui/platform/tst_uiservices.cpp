#include "ui/RecordingMessageService.h"
#include "ui/platform/QtFileDialogService.h"
#include "ui/platform/WaitWindow.h"

#include <QTest>

class TestUiServices : public QObject
{
    Q_OBJECT

private slots:
    void waitWindowCountsDotsAndStartsAgain()
    {
        WaitWindow wait;
        wait.setText(QStringLiteral("正在导出"));
        wait.setMaxDots(3);
        QStringList shown;
        for (int i = 0; i < 5; ++i) {
            wait.tick();
            shown << wait.shownText();
        }
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("正在导出."), QStringLiteral("正在导出.."), QStringLiteral("正在导出..."),
                              QStringLiteral("正在导出"), QStringLiteral("正在导出.")}));
    }

    void fileFilterBecomesQtFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xls") << QStringLiteral("*.xls|(*.xls)") << QStringLiteral("*.xls (*.xls)")
                             << QStringLiteral("xls");
        QTest::newRow("two pairs") << QStringLiteral("备份文件|*.bak|所有文件|*.*")
                                   << QStringLiteral("备份文件 (*.bak);;所有文件 (*.*)") << QStringLiteral("bak");
    }
    void fileFilterBecomesQtFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QFETCH(QString, suffix);
        QCOMPARE(QtFileDialogService::toQtFilter(filter), qt);
        QCOMPARE(QtFileDialogService::defaultSuffix(filter), suffix);
    }

    void recordingServiceAnswersFromItsScript()
    {
        RecordingMessageService messages;
        messages.scriptAnswer(MessageService::Button::Yes);
        QCOMPARE(messages.ask(nullptr, QStringLiteral("询问"), QStringLiteral("删除？"), MessageService::Button::No),
                 MessageService::Button::Yes);
        // With the script used up, a question takes its default button.
        QCOMPARE(messages.ask(nullptr, QStringLiteral("询问"), QStringLiteral("再删？"), MessageService::Button::No),
                 MessageService::Button::No);
        QCOMPARE(messages.last().defaultButton, MessageService::Button::No);
        QCOMPARE(messages.last().icon, MessageService::Icon::Question);
        QCOMPARE(messages.texts(), (QStringList{QStringLiteral("删除？"), QStringLiteral("再删？")}));
    }
};

QTEST_MAIN(TestUiServices)
#include "tst_uiservices.moc"
