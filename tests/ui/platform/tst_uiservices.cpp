/*
 * Tests small UI services one at a time. WaitWindow cycles a growing row of dots after its text.
 * QtFileDialogService turns pipe-separated filters into Qt's filter strings and a default suffix,
 * and its save dialog remembers the picked type per filter. RecordingMessageService answers
 * questions from a script and then with each question's default button. The save-dialog test
 * drives a real modal QFileDialog from a zero-delay timer, as the user would.
 */
#include "ui/RecordingMessageService.h"
#include "ui/platform/QtFileDialogService.h"
#include "ui/platform/WaitWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestUiServices : public QObject
{
    Q_OBJECT

private slots:
    void waitWindowCountsDotsAndStartsAgain()
    {
        // With at most 3 dots the text cycles through four states. Ticks 1 to 3 add one dot each,
        // tick 4 wraps to no dots and tick 5 starts again with one.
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
        // A filter is description and pattern pairs split by "|". Here the description is "*.xls"
        // and the pattern is already in parentheses, so the pattern is not wrapped a second time.
        QTest::newRow("xls") << QStringLiteral("*.xls|(*.xls)") << QStringLiteral("*.xls (*.xls)")
                             << QStringLiteral("xls");
        // Two pairs become two Qt filters joined by ";;", and the default suffix comes from the
        // first pattern without its "*.".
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

    // The save dialog offers first the entry chosen last time for the same filter, and says which was chosen.
    void saveDialogRemembersTheChosenType()
    {
        QtFileDialogService files;
        const QString filter = QStringLiteral("Excel工作簿|*.xlsx|Excel 97-2003工作簿|*.xls");
        QTemporaryDir dir;
        QStringList offered;
        // pick and name are copied into the timer lambda because it runs after answer() has
        // returned. offered and dir outlive both dialogs, so they are captured by reference.
        const auto answer = [&](const QString &pick, const QString &name) {
            QTimer::singleShot(0, [&offered, pick, name, &dir] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                offered << dialog->selectedNameFilter();
                // An empty pick leaves the type the dialog first offers, which shows what was
                // remembered.
                if (!pick.isEmpty()) { // as the user picks it in the list of types
                    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                    QVERIFY(types);
                    types->setCurrentIndex(types->findText(pick));
                    // setCurrentIndex alone does not emit activated, which a combo box emits only
                    // for user interaction, so both signals are emitted by hand as a user's click
                    // would.
                    emit types->activated(types->currentIndex());
                    emit types->textActivated(pick);
                }
                dialog->selectFile(dir.filePath(name));
                QMetaObject::invokeMethod(dialog, &QDialog::accept);
            });
        };
        QString pattern;
        answer(QStringLiteral("Excel 97-2003工作簿 (*.xls)"), QStringLiteral("a"));
        // The name was typed without an extension, and the picked .xls type supplies it. The
        // reported pattern names the picked type.
        QCOMPARE(files.saveFile(nullptr, QStringLiteral("导出"), filter, {}, &pattern), dir.filePath("a.xls"));
        QCOMPARE(pattern, QStringLiteral("*.xls"));
        answer({}, QStringLiteral("b.xls"));
        QCOMPARE(files.saveFile(nullptr, QStringLiteral("导出"), filter, {}, &pattern), dir.filePath("b.xls"));
        QCOMPARE(pattern, QStringLiteral("*.xls"));
        // The first dialog offers the filter's first entry, and the second offers the .xls entry
        // picked the time before for the same filter.
        QCOMPARE(offered,
                 (QStringList{QStringLiteral("Excel工作簿 (*.xlsx)"), QStringLiteral("Excel 97-2003工作簿 (*.xls)")}));
    }

    void recordingServiceAnswersFromItsScript()
    {
        RecordingMessageService messages;
        // The scripted answer is used by the next question only.
        messages.scriptAnswer(MessageService::Button::Yes);
        QCOMPARE(messages.ask(nullptr, QStringLiteral("询问"), QStringLiteral("删除？"), MessageService::Button::No),
                 MessageService::Button::Yes);
        // With the script used up, a question takes its default button.
        QCOMPARE(messages.ask(nullptr, QStringLiteral("询问"), QStringLiteral("再删？"), MessageService::Button::No),
                 MessageService::Button::No);
        QCOMPARE(messages.last().defaultButton, MessageService::Button::No);
        // Questions are recorded with the Question icon and the default button they were given.
        QCOMPARE(messages.last().icon, MessageService::Icon::Question);
        QCOMPARE(messages.texts(), (QStringList{QStringLiteral("删除？"), QStringLiteral("再删？")}));
    }
};

QTEST_MAIN(TestUiServices)
#include "tst_uiservices.moc"
