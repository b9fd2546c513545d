#pragma once
// Whether "解压到同名文件夹" is checked, kept in the user's settings (QSettings, beside the remembered
// folder), so that the next run extracts the way the user chose last. Off until chosen.

class mainWindow;

bool rememberedOwnFolderChoice();
void rememberOwnFolderChoice(bool on);

// Checks the window's item as it was left (which the window passes on to its session: its controls
// must be set), and remembers every change from now on.
void keepOwnFolderChoiceAcrossRuns(mainWindow& window);
