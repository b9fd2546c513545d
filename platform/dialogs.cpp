#include "platform/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace {

// Both dialogs are widgets: without a QApplication there is nothing to show them with.
bool widgetsAvailable()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

// The desktop's native folder dialog where the platform theme offers one (GTK's and the desktop
// portal's let a path be typed too: typing "/" or Ctrl+L opens the location field); elsewhere Qt's
// own, which always shows the field. Owned by the active window and run modally, so every other
// window of the program stays disabled until the dialog is closed.
std::string browseForFolder(const std::string& title, const std::string& startFolder)
{
    if (!widgetsAvailable())
        return {};
    const QString start = QString::fromStdString(startFolder);
    const QString openAt = !start.isEmpty() && QFileInfo(start).isDir() ? start : QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), QString::fromStdString(title), openAt, QFileDialog::ShowDirsOnly);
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

bool askYesNo(const std::string& question)
{
    if (!widgetsAvailable())
        return false;
    QMessageBox box(QMessageBox::Question, QStringLiteral("信息："), QString::fromStdString(question),
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}
