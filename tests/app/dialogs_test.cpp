// The real Qt dialogs, answered by a test that finds them once they are open.

#include "platform/dialogs.h"
#include "app/translations.h"
#include "tests/support/event_loop.h"
#include "tests/support/temporary_folder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Calls answer with the modal dialog once it is open; gives up after ten seconds.
template <typename Dialog>
void answerWhenOpen(const std::function<void(Dialog*)>& answer)
{
    // Polling is needed because the test calls answerWhenOpen before the dialog call, which then
    // blocks in the dialog's own event loop. The 5 ms timeouts are delivered inside that loop. The
    // timer has no parent, so it stops itself and uses deleteLater from within its own slot.
    auto* poll = new QTimer;
    auto started = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    QObject::connect(poll, &QTimer::timeout, [poll, answer, started] {
        // qobject_cast gives null while no modal widget is open or while the open one is of
        // another kind, and the poll keeps waiting in either case.
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        } else if (std::chrono::steady_clock::now() - *started > std::chrono::seconds(10)) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no dialog opened";
            // Closing whatever other modal widget is open lets the blocked call return, so the
            // test ends rather than hangs.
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
        // Both the Directory mode and the ShowDirsOnly option must be set.
        foldersOnly = dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
        // A QLineEdit child means the dialog has a field where a path can be typed.
        hasPathField = dialog->findChild<QLineEdit*>() != nullptr;
        dialog->reject();
    });
    // Rejecting the dialog gives an empty string.
    EXPECT_EQ(browseForFolder("选择你要设定的文件夹"), "");
    EXPECT_EQ(caption, QStringLiteral("选择你要设定的文件夹"));
    EXPECT_TRUE(foldersOnly);
    EXPECT_TRUE(hasPathField);
}

TEST(WindowDialogs, FolderPickerGivesTheChosenFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The Chinese characters and the blank in the name check that the path survives the trip back
    // into std::string.
    const QString chosen = root.path() + QStringLiteral("/解压 here");
    ASSERT_TRUE(QDir().mkpath(chosen));
    answerWhenOpen<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(chosen);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides accept()
    });
    EXPECT_EQ(browseForFolder("pick"), chosen.toStdString());
}

TEST(WindowDialogs, FolderPickerOpensAtTheStartFolderElseAtHome)
{
    TemporaryFolder root;
    ASSERT_TRUE(root.valid());
    const std::string start = (root / "下载 folder").string();
    std::filesystem::create_directory(start);
    const QString home = QDir::homePath();
    // Giving nothing, or a folder that does not exist, both fall back to the home folder.
    const std::pair<std::string, QString> cases[] = {
        {start, QString::fromStdString(start)},
        {"", home},
        {start + "/missing", home},
    };
    for (const auto& [given, shown] : cases) {
        SCOPED_TRACE(given);
        QString opened;
        answerWhenOpen<QFileDialog>([&](QFileDialog* dialog) {
            opened = dialog->directory().absolutePath();
            dialog->reject();
        });
        EXPECT_EQ(browseForFolder("pick", given), "");
        EXPECT_EQ(opened, shown);
    }
}

// Qt's own texts of the picker in Chinese, from the translation the program loads at start-up.
TEST(WindowDialogs, FolderPickerSpeaksChinese)
{
    // This translator is installed for this test alone. It is removed and deleted below, after the
    // dialog has closed.
    QTranslator* translator = installQtChineseTranslation(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "qtbase_zh_CN.qm is missing (Debian: qt6-translations-l10n)";
    QString cancel;
    QString lookIn;
    answerWhenOpen<QFileDialog>([&](QFileDialog* dialog) {
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
            if (QPushButton* button = buttons->button(QDialogButtonBox::Cancel))
                cancel = button->text();
        // "lookInLabel" is the object name of the label in Qt's file dialog, and the test finds
        // the label by it.
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel")))
            lookIn = label->text();
        dialog->reject();
    });
    browseForFolder("pick");
    QCoreApplication::removeTranslator(translator);
    delete translator;
    EXPECT_EQ(cancel, QStringLiteral("取消"));
    EXPECT_EQ(lookIn, QStringLiteral("查找范围："));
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
        // buttons.value(0) gives null rather than failing on an empty list.
        okButton = box->standardButton(buttons.value(0));
        // Clicking Ok ends the box, so showMessage returns.
        box->button(QMessageBox::Ok)->click();
    });
    // The markup must come back from text() exactly as given.
    showMessage("请设定文件夹 <b>as typed</b>");
    // The caption is not passed in: showMessage supplies it itself.
    EXPECT_EQ(caption, QStringLiteral("信息："));
    EXPECT_EQ(text, QStringLiteral("请设定文件夹 <b>as typed</b>"));
    EXPECT_EQ(buttons.size(), 1);
    EXPECT_EQ(okButton, QMessageBox::Ok);
}

}  // namespace
