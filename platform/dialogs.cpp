#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace {

// Both dialogs are widgets: without a QApplication there is nothing to show them with.
bool widgetsAvailable()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

// Qt's own folder dialog rather than the desktop's native one, so that the field for typing a path
// is always there. Owned by the active window and
// run modally, so every other window of the program stays disabled until the dialog is closed.
std::string browseForFolder(const std::string& title)
{
    if (!widgetsAvailable())
        return {};
    const QString chosen =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(title), QString(),
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    return chosen.toStdString();
}

// No owner window, modal for the whole program: the user answers it before anything else.
void showMessage(const std::string& text)
{
    if (!widgetsAvailable())
        return;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
