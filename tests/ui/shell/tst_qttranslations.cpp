/*
 * Installs Qt's own translations into the running application and checks texts that Qt widgets
 * build themselves: the Cancel and Save labels of a button box, then the paste entry of a line
 * edit's standard context menu.
 */
#include "ui/shell/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

// Qt's own buttons and menus speak Chinese once the translations are installed.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void standardTextsAreChinese()
    {
        QVERIFY(installQtTranslations(*QCoreApplication::instance()));
        QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));

        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList actions;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                actions << action->text();
        // The paste label is accepted with or without its mnemonic suffix, and every non-separator
        // entry is printed if neither form is found.
        QVERIFY2(actions.contains(QStringLiteral("粘贴(&P)")) || actions.join(u' ').contains(QStringLiteral("粘贴")),
                 qPrintable(actions.join(u' ')));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
