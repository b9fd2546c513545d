#pragma once
// Qt's own texts (the buttons and labels of its file and message dialogs) in Chinese.

class QCoreApplication;
class QTranslator;

// Loads Qt's zh_CN translation from Qt's translations folder into application, whatever the
// system's language, since the window speaks Chinese only. Returns the translator, owned by
// application, or nullptr when the translation is not installed (Qt's texts then stay English).
QTranslator* installQtChineseTranslation(QCoreApplication& application);
