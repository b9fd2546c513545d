#pragma once
// The folder of the last successful start, kept in the user's settings (QSettings under the
// application's organisation and name), so that the next run shows it in 编辑框1 again.

#include <QString>

class mainWindow;

// "" when no start has been remembered yet.
QString rememberedFolder();
void rememberFolder(const QString& folder);

// Puts the remembered folder into the window's box and remembers the folder of every start that
// switches automatic extraction on from now on. Watching itself starts only with 按钮2.
void keepFolderAcrossRuns(mainWindow& window);
