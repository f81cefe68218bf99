#pragma once

class Clock;
class FileDialogService;
class MessageService;
class OpeningBalanceImport;
class QWidget;

// "导入期初欠费..": asks for a workbook of arrears brought forward (学号 or 姓名 + 班级, 金额, 说明) and stores it
// whole or not at all; the clerk is told how many amounts were stored, or which row stopped the import. True when
// the amounts were stored.
bool importOpeningBalances(QWidget *parent, OpeningBalanceImport &import, MessageService &messages,
                           FileDialogService &files, const Clock &clock);
