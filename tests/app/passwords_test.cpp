// Passwords in the window program: the list kept in a file only the user can read where no keyring
// answers (in a temporary folder instead of the user's), the plain list of earlier versions moved
// out of the settings once, the prompt a worker's question opens on the UI thread, and the list
// editor. The keyring itself is tested in keyring_test.cpp, on a keyring of its own.

#include "tests/support/event_loop.h"
#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"
#include "fake_dialogs.h"
#include "app/main_window.h"
#include "app/password_list_dialog.h"
#include "app/password_file.h"
#include "app/password_prompt.h"
#include "app/password_storage.h"
#include "app/qt_password_access.h"
#include "app/remembered_passwords.h"
#include "scratch_settings.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The places of a run without a keyring: the list goes to the file.
PasswordPlaces fileOnly(const TemporaryFolder& folder)
{
    PasswordPlaces places;
    places.keyring.service.clear();
    places.filePath = QString::fromStdString((folder / "config" / "autoextract" / "passwords.json").string());
    return places;
}

class PasswordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.valid());
        ASSERT_TRUE(data.valid());
        storage = std::make_unique<PasswordStorage>(rememberedPasswordList(), fileOnly(data));
        ASSERT_TRUE(storage->waitUntilKept(10s));
    }
    QString passwordFile() const { return fileOnly(data).filePath; }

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
    TemporaryFolder data;
    std::unique_ptr<PasswordStorage> storage;
    FakeDialogs dialogs;
};

// The mode of the file at path, or -1 when there is none.
int modeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}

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

// Without a keyring the list is in a file that only its owner can read or write, whatever the
// umask, and the next run reads it back as it was.
TEST_F(PasswordsTest, WithoutAKeyringTheListIsInAFileOnlyTheUserCanRead)
{
    EXPECT_EQ(rememberedPasswordList().place(), RememberedPasswords::Place::file);
    EXPECT_EQ(modeOf(passwordFile()), -1);  // nothing written while there is nothing to keep

    const mode_t umask = ::umask(022);
    setRememberedPasswords({QStringLiteral("一"), QStringLiteral(" \"引号\" "), QStringLiteral("a\tb")});
    ASSERT_TRUE(storage->waitUntilKept(10s));
    ::umask(umask);
    EXPECT_EQ(modeOf(passwordFile()), 0600);
    EXPECT_EQ(readPasswordFile(passwordFile()),
              (QStringList{QStringLiteral("一"), QStringLiteral(" \"引号\" "), QStringLiteral("a\tb")}));
    // Added from the pass's worker, kept by the UI thread.
    QtPasswordAccess access(nullptr, nullptr);
    std::thread worker([&] { access.rememberPassword("从工作线程"); });
    worker.join();
    EXPECT_TRUE(processEventsUntil([&] {
        return readPasswordFile(passwordFile()).value_or(QStringList()).contains(QStringLiteral("从工作线程"));
    }));
    EXPECT_EQ(modeOf(passwordFile()), 0600);
    // Nothing of it in the settings file, which others may read.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("passwords")));

    storage.reset();
    PasswordStorage nextRun(rememberedPasswordList(), fileOnly(data));
    ASSERT_TRUE(nextRun.waitUntilKept(10s));
    EXPECT_EQ(rememberedPasswords(), (QStringList{QStringLiteral("一"), QStringLiteral(" \"引号\" "),
                                                  QStringLiteral("a\tb"), QStringLiteral("从工作线程")}));
}

// Earlier versions kept the list in plain text in the settings: it moves into the file once, after
// what the file holds, and leaves the settings, whose other values stay.
TEST_F(PasswordsTest, ThePlainListOfEarlierVersionsMovesOutOfTheSettingsOnce)
{
    storage.reset();
    ASSERT_TRUE(writePasswordFile(passwordFile(), {QStringLiteral("in the file")}));
    {
        QSettings old;
        old.setValue(QStringLiteral("passwords"), QStringList{QStringLiteral("旧密码"), QStringLiteral("in the file")});
        old.setValue(QStringLiteral("watchedFolder"), QStringLiteral("/srv/下载"));
        old.sync();
    }
    ASSERT_NE(readFile(settings.file()).find("旧密码"), std::string::npos);

    PasswordStorage moved(rememberedPasswordList(), fileOnly(data));
    ASSERT_TRUE(moved.waitUntilKept(10s));
    const QStringList expected{QStringLiteral("in the file"), QStringLiteral("旧密码")};
    EXPECT_EQ(rememberedPasswords(), expected);
    EXPECT_EQ(readPasswordFile(passwordFile()), expected);
    EXPECT_EQ(modeOf(passwordFile()), 0600);
    QSettings after;
    EXPECT_FALSE(after.contains(QStringLiteral("passwords")));
    EXPECT_EQ(after.value(QStringLiteral("watchedFolder")).toString(), QStringLiteral("/srv/下载"));
    EXPECT_EQ(readFile(settings.file()).find("旧密码"), std::string::npos);
}

// A damaged file is no list: the run starts with an empty one instead of misreading it, and the
// next change writes a whole list again.
TEST_F(PasswordsTest, ADamagedFileGivesAnEmptyListNotAMisreadOne)
{
    storage.reset();
    for (const QByteArray& damaged : {QByteArray("[\"cut"), QByteArray("{\"a\":1}"), QByteArray("[1, \"x\"]")}) {
        ASSERT_TRUE(writePasswordFile(passwordFile(), {}));
        QFile file(passwordFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        PasswordStorage run(rememberedPasswordList(), fileOnly(data));
        ASSERT_TRUE(run.waitUntilKept(10s));
        EXPECT_TRUE(rememberedPasswords().isEmpty()) << damaged.toStdString();
        addRememberedPassword(QStringLiteral("new"));
        ASSERT_TRUE(run.waitUntilKept(10s));
        EXPECT_EQ(readPasswordFile(passwordFile()), QStringList{QStringLiteral("new")});
    }
}

// A keyring was asked for, but no session bus answers: the list goes to the file.
TEST_F(PasswordsTest, WhereNoKeyringAnswersTheFileIsUsed)
{
    storage.reset();
    // A bus address that leads nowhere: the user's own keyring is never reached from a test.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray("unix:path=") + QFile::encodeName(QString::fromStdString((data / "no-bus").string())));
    PasswordPlaces places = fileOnly(data);
    places.keyring.service = QStringLiteral("autoextract-test");
    places.keyringTimeout = 5s;
    PasswordStorage noBus(rememberedPasswordList(), places);
    ASSERT_TRUE(noBus.waitUntilKept(10s));
    EXPECT_EQ(rememberedPasswordList().place(), RememberedPasswords::Place::file);
    setRememberedPasswords({QStringLiteral("x")});
    ASSERT_TRUE(noBus.waitUntilKept(10s));
    EXPECT_EQ(readPasswordFile(passwordFile()), QStringList{QStringLiteral("x")});
    EXPECT_EQ(modeOf(passwordFile()), 0600);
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
    EXPECT_FALSE(list->editor()->isReadOnly());
    // It says where the list is kept.
    EXPECT_TRUE(list->place()->text().contains(passwordFile())) << list->place()->text().toStdString();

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
