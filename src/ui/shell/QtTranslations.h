#pragma once

class QCoreApplication;

// Qt's own texts in Chinese: the buttons of standard dialogs, the file dialogs, the context menus of text boxes.
// They come from the system's Qt translations; false (and English texts) when those are not installed.
bool installQtTranslations(QCoreApplication &app);
