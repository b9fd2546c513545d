// The password prompt as the window program shows it: beside the main window rather than over its
// label, without taking the focus until the user turns to it (a click on it or on the label), one
// at a time with the number of others waiting, and a saved password list that lets the session try
// declined archives again.

#include "tests/support/event_loop.h"
#include "fake_dialogs.h"
#include "app/main_window.h"
#include "app/password_list_dialog.h"
#include "app/password_prompt.h"
#include "app/qt_password_access.h"
#include "app/remembered_passwords.h"
#include "scratch_settings.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

class PromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.valid());
        window.showCentred();
    }
    PasswordPrompt* ask(const std::string& name)
    {
        access.askForPassword(name, false, [](std::optional<std::string>) {});
        PasswordPrompt* prompt = nullptr;
        processEventsUntil([&] {
            prompt = window.findChild<PasswordPrompt*>();
            return prompt != nullptr && prompt->isVisible();
        });
        return prompt;
    }
    void clickLabel()
    {
        QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(window.标签1, &click);
    }

    ScratchSettings settings{QStringLiteral("prompt")};
    FakeDialogs dialogs;
    mainWindow window{dialogs, dialogs};
    QtPasswordAccess access{&window, window.uiThread()};
};

TEST_F(PromptTest, OpensBesideTheWindowWithoutTakingTheFocusUntilTheUserTurnsToIt)
{
    PasswordPrompt* prompt = ask("机密.zip");
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_NE(prompt->windowHandle(), nullptr);
    EXPECT_TRUE(prompt->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    const QRect label(window.标签1->mapToGlobal(QPoint(0, 0)), window.标签1->size());
    EXPECT_FALSE(prompt->frameGeometry().intersects(label)) << "the prompt covers the label";
    EXPECT_FALSE(prompt->frameGeometry().intersects(window.frameGeometry()));

    // A click on the label brings it forward, ready for typing.
    clickLabel();
    EXPECT_FALSE(prompt->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    prompt->close();
}

TEST_F(PromptTest, AClickOnThePromptLetsItTakeTheFocus)
{
    PasswordPrompt* prompt = ask("机密.zip");
    ASSERT_NE(prompt, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(prompt->passwordBox(), &press);
    EXPECT_FALSE(prompt->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    prompt->close();
}

TEST_F(PromptTest, SaysHowManyMoreArchivesWaitForTheirPassword)
{
    access.othersWaiting(2);
    PasswordPrompt* prompt = ask("a.zip");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->othersWaiting()->text(), QStringLiteral("还有 2 个加密压缩包等待密码"));
    EXPECT_FALSE(prompt->othersWaiting()->isHidden());

    access.othersWaiting(0);
    processEventsUntil([&] { return prompt->othersWaiting()->isHidden(); });
    EXPECT_TRUE(prompt->othersWaiting()->isHidden());
    prompt->close();
}

// A name longer than the prompt loses its middle; the prompt keeps its size (and so has no
// maximise button) and the whole question is the tooltip.
TEST_F(PromptTest, ALongNameNeverWidensThePrompt)
{
    const std::string name = std::string(300, 'n') + ".zip";
    PasswordPrompt* prompt = ask(name);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->width(), 360);
    EXPECT_EQ(prompt->minimumSize(), prompt->maximumSize());
    EXPECT_TRUE(prompt->question()->text().contains(QChar(0x2026)));
    EXPECT_TRUE(prompt->question()->toolTip().contains(QString::fromStdString(name)));
    prompt->close();
}

TEST_F(PromptTest, ASavedPasswordListTellsTheSession)
{
    // As when the storage has read the list at start-up: until then the editor cannot be saved.
    rememberedPasswordList().finishReading(RememberedPasswords::Place::file, rememberedPasswords());
    int changes = 0;
    window.setControls({.passwordsChanged = [&changes] { ++changes; }});
    for (QDialogButtonBox::StandardButton button : {QDialogButtonBox::Cancel, QDialogButtonBox::Ok}) {
        window.openPasswordList();
        PasswordListDialog* list = nullptr;
        processEventsUntil([&] {
            list = window.findChild<PasswordListDialog*>();
            return list != nullptr && list->isVisible();
        });
        ASSERT_NE(list, nullptr);
        list->findChild<QDialogButtonBox*>()->button(button)->click();
        processEventsUntil([&] { return window.findChild<PasswordListDialog*>() == nullptr; });
    }
    EXPECT_EQ(changes, 1);
}

}  // namespace
