// The real Qt dialogs, answered by a test that finds them once they are open.

#include "platform/dialogs.h"
#include "tests/support/event_loop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Calls answer with the modal dialog once it is open; gives up after ten seconds.
template <typename Dialog>
void answerWhenOpen(const std::function<void(Dialog*)>& answer)
{
    auto* poll = new QTimer;
    auto started = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    QObject::connect(poll, &QTimer::timeout, [poll, answer, started] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        } else if (std::chrono::steady_clock::now() - *started > std::chrono::seconds(10)) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no dialog opened";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    poll->start(5);
}

TEST(WindowDialogs, FolderPickerCancelledGivesEmpty)
{
    QString caption;
    bool foldersOnly = false;
    bool hasPathField = false;
    answerWhenOpen<QFileDialog>([&](QFileDialog* dialog) {
        caption = dialog->windowTitle();
        foldersOnly = dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
        hasPathField = dialog->findChild<QLineEdit*>() != nullptr;
        dialog->reject();
    });
    EXPECT_EQ(browseForFolder("选择你要设定的文件夹"), "");
    EXPECT_EQ(caption, QStringLiteral("选择你要设定的文件夹"));
    EXPECT_TRUE(foldersOnly);
    EXPECT_TRUE(hasPathField);
}

TEST(WindowDialogs, FolderPickerGivesTheChosenFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString chosen = root.path() + QStringLiteral("/解压 here");
    ASSERT_TRUE(QDir().mkpath(chosen));
    answerWhenOpen<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(chosen);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides accept()
    });
    EXPECT_EQ(browseForFolder("pick"), chosen.toStdString());
}

TEST(WindowDialogs, MessageShowsCaptionTextAndOneOkButton)
{
    QString caption;
    QString text;
    QList<QAbstractButton*> buttons;
    QMessageBox::StandardButton okButton = QMessageBox::NoButton;
    answerWhenOpen<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle();
        text = box->text();
        buttons = box->buttons();
        okButton = box->standardButton(buttons.value(0));
        box->button(QMessageBox::Ok)->click();
    });
    showMessage("请设定文件夹 <b>as typed</b>");
    EXPECT_EQ(caption, QStringLiteral("信息："));
    EXPECT_EQ(text, QStringLiteral("请设定文件夹 <b>as typed</b>"));
    EXPECT_EQ(buttons.size(), 1);
    EXPECT_EQ(okButton, QMessageBox::Ok);
}

}  // namespace
