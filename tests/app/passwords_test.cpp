// Passwords in the window program: the list in the settings (in a temporary folder instead of the
// user's), the prompt a worker's question opens on the UI thread, and the list editor.

#include "tests/support/event_loop.h"
#include "tests/support/temporary_folder.h"
#include "fake_dialogs.h"
#include "app/main_window.h"
#include "app/password_list_dialog.h"
#include "app/password_prompt.h"
#include "app/qt_password_access.h"
#include "app/remembered_passwords.h"
#include "scratch_settings.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace {

class PasswordsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings.valid()); }

    // The prompt a question opened over window, once the queued call has run.
    PasswordPrompt* waitForPrompt(QWidget& window)
    {
        PasswordPrompt* prompt = nullptr;
        processEventsUntil([&] {
            prompt = window.findChild<PasswordPrompt*>();
            return prompt != nullptr;
        });
        return prompt;
    }

    ScratchSettings settings{QStringLiteral("passwords")};
    FakeDialogs dialogs;
};

TEST_F(PasswordsTest, TheListKeepsItsOrderWithoutRepeatsOrBlanks)
{
    EXPECT_TRUE(rememberedPasswords().isEmpty());
    setRememberedPasswords({QStringLiteral("b"), QString(), QStringLiteral("密码"), QStringLiteral("b")});
    addRememberedPassword(QStringLiteral(" a "));
    addRememberedPassword(QStringLiteral("密码"));
    EXPECT_EQ(rememberedPasswords(), (QStringList{QStringLiteral("b"), QStringLiteral("密码"), QStringLiteral(" a ")}));

    QtPasswordAccess access(nullptr, nullptr);
    access.rememberPassword("c");
    EXPECT_EQ(access.rememberedPasswords(), (std::vector<std::string>{"b", "密码", " a ", "c"}));
}

// Asked from a worker, answered on the UI thread; the window stays usable meanwhile.
TEST_F(PasswordsTest, AWorkersQuestionOpensAPromptThatDoesNotBlockTheWindow)
{
    mainWindow window(dialogs, dialogs);
    QtPasswordAccess access(&window, window.uiThread());
    std::optional<std::optional<std::string>> answered;
    std::thread worker([&] {
        access.askForPassword("机密.zip", false, [&](std::optional<std::string> password) { answered = password; });
    });
    worker.join();  // asking returns at once

    PasswordPrompt* prompt = waitForPrompt(window);
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(prompt->isModal());
    EXPECT_TRUE(prompt->question()->text().contains(QStringLiteral("机密.zip")));
    EXPECT_FALSE(prompt->question()->text().contains(QStringLiteral("密码错误")));
    EXPECT_EQ(prompt->passwordBox()->echoMode(), QLineEdit::Password);
    QPushButton* ok = prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());  // no empty password
    prompt->passwordBox()->setText(QStringLiteral("秘密 1"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(answered.has_value());
    ok->click();
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(*answered, std::optional<std::string>("秘密 1"));
}

TEST_F(PasswordsTest, AfterAWrongOneThePromptSaysSoAndCancelAnswersNothing)
{
    mainWindow window(dialogs, dialogs);
    QtPasswordAccess access(&window, window.uiThread());
    std::optional<std::optional<std::string>> answered;
    access.askForPassword("x.rar", true, [&](std::optional<std::string> password) { answered = password; });
    PasswordPrompt* prompt = waitForPrompt(window);
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->question()->text().contains(QStringLiteral("密码错误")));
    prompt->passwordBox()->setText(QStringLiteral("typed"));
    prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(*answered, std::nullopt);
}

TEST_F(PasswordsTest, AQuestionForAWindowThatIsGoneIsDropped)
{
    auto window = std::make_unique<mainWindow>(dialogs, dialogs);
    QtPasswordAccess access(window.get(), window->uiThread());
    bool answered = false;
    access.askForPassword("x.zip", false, [&](std::optional<std::string>) { answered = true; });
    window.reset();
    QCoreApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<PasswordPrompt*>(widget), nullptr);
    EXPECT_FALSE(answered);
}

TEST_F(PasswordsTest, TheListEditorShowsAndSavesOnePasswordPerLine)
{
    setRememberedPasswords({QStringLiteral("one"), QStringLiteral("two")});
    mainWindow window(dialogs, dialogs);
    QAction* action = nullptr;
    for (QAction* candidate : window.actions()) {
        if (candidate->text() == QStringLiteral("密码列表…"))
            action = candidate;
    }
    ASSERT_NE(action, nullptr);  // in the window's context menu
    action->trigger();
    auto* list = window.findChild<PasswordListDialog*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->editor()->toPlainText(), QStringLiteral("one\ntwo"));

    // Cancel keeps the list as it was.
    list->editor()->setPlainText(QStringLiteral("gone"));
    list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(rememberedPasswords(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    window.openPasswordList();
    processEventsUntil([&] { return window.findChildren<PasswordListDialog*>().size() == 1; });
    list = window.findChild<PasswordListDialog*>();
    ASSERT_NE(list, nullptr);
    list->editor()->setPlainText(QStringLiteral("two\n\nthree \r\none\ntwo"));
    list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(rememberedPasswords(),
              (QStringList{QStringLiteral("two"), QStringLiteral("three "), QStringLiteral("one")}));
}

}  // namespace
