#pragma once

#include "ui/fees/TemporaryReceiptServices.h"

class Clock;
class Database;
class FileDialogService;
class MessageService;
class ReportPrinter;
class Settings;
class WindowRegistry;

// Registers the temporary-receipt book ("TemporaryReceiptBookWindow") and the deposit list ("DepositListWindow") for
// docking; the fee window's toolbar opens them by these names. `findChild` is the child finder the temporary-receipt
// editor opens for a child of the register. The services must outlive the registry.
void installFeeSideWindows(WindowRegistry &registry, Database &db, Settings &settings, MessageService &messages,
                           FileDialogService &files, ReportPrinter &printer, const Clock &clock, ChildFinder findChild);
