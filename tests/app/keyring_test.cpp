// The remembered passwords in a real keyring: gnome-keyring's Secret Service on a D-Bus session of
// the test's own (with_private_keyring.sh), in a scratch home folder. The list goes into the
// keyring and nowhere else, comes back in the next run, takes in the plain list of earlier
// versions and the file of a run that had no keyring; and a keyring that stops answering is given
// up for the file within the time allowed.

#include "app/password_file.h"
#include "app/password_list_dialog.h"
#include "app/password_storage.h"
#include "app/remembered_passwords.h"
#include "scratch_settings.h"
#include "tests/support/event_loop.h"
#include "tests/support/temporary_folder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/types.h>

namespace {

using namespace std::chrono_literals;

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.valid());
        ASSERT_TRUE(data.valid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "run through with_private_keyring.sh, never on the user's own session";
    }

    PasswordPlaces places() const
    {
        PasswordPlaces places;
        places.keyring = {QStringLiteral("autoextract-test"), QString::fromStdString(keyName)};
        places.filePath = QString::fromStdString((data / "passwords.json").string());
        places.keyringTimeout = 20s;
        return places;
    }

    // A key of each test's own, so that no test sees another's list.
    std::string keyName = std::string("passwords-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ScratchSettings settings{QStringLiteral("keyring")};
    TemporaryFolder data;
};

TEST_F(KeyringTest, TheListIsInTheKeyringOnlyAndComesBackInTheNextRun)
{
    const QStringList list{QStringLiteral("密码一"), QStringLiteral(" two "), QStringLiteral("[\"json\"]")};
    {
        PasswordStorage storage(rememberedPasswordList(), places());
        ASSERT_TRUE(storage.waitUntilKept(30s));
        EXPECT_EQ(rememberedPasswordList().place(), RememberedPasswords::Place::keyring);
        EXPECT_TRUE(rememberedPasswords().isEmpty());  // a first run: no item yet
        setRememberedPasswords(list);
        ASSERT_TRUE(storage.waitUntilKept(30s));
    }
    EXPECT_FALSE(QFile::exists(places().filePath));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("passwords")));

    PasswordStorage nextRun(rememberedPasswordList(), places());
    ASSERT_TRUE(nextRun.waitUntilKept(30s));
    EXPECT_EQ(rememberedPasswordList().place(), RememberedPasswords::Place::keyring);
    EXPECT_EQ(rememberedPasswords(), list);
}

// The plain list an earlier version left in the settings, and the file a run without a keyring
// wrote, move into the keyring; both are gone afterwards.
TEST_F(KeyringTest, EarlierPlainListsMoveIntoTheKeyringOnce)
{
    {
        QSettings old;
        old.setValue(QStringLiteral("passwords"), QStringList{QStringLiteral("旧")});
        old.sync();
    }
    ASSERT_TRUE(writePasswordFile(places().filePath, {QStringLiteral("from the file")}));
    {
        PasswordStorage storage(rememberedPasswordList(), places());
        ASSERT_TRUE(storage.waitUntilKept(30s));
        EXPECT_EQ(rememberedPasswordList().place(), RememberedPasswords::Place::keyring);
        EXPECT_EQ(rememberedPasswords(), (QStringList{QStringLiteral("旧"), QStringLiteral("from the file")}));
    }
    EXPECT_FALSE(QSettings().contains(QStringLiteral("passwords")));
    EXPECT_FALSE(QFile::exists(places().filePath));

    PasswordStorage nextRun(rememberedPasswordList(), places());
    ASSERT_TRUE(nextRun.waitUntilKept(30s));
    EXPECT_EQ(rememberedPasswords(), (QStringList{QStringLiteral("旧"), QStringLiteral("from the file")}));
}

// The keyring daemon stopped (as one that hangs, or waits for an unlock that never comes): the run
// neither waits for it beyond the time allowed nor loses the list, which goes to the file; the
// daemon's late answers change nothing. The list editor waits for the list meanwhile.
TEST_F(KeyringTest, AKeyringThatDoesNotAnswerIsGivenUpForTheFile)
{
    const uint daemon =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets")).value();
    ASSERT_GT(daemon, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(daemon), SIGSTOP), 0);
    struct Resume {
        uint pid;
        ~Resume() { ::kill(static_cast<pid_t>(pid), SIGCONT); }
    } resume{daemon};

    ASSERT_TRUE(writePasswordFile(places().filePath, {QStringLiteral("kept before")}));
    PasswordPlaces slow = places();
    slow.keyringTimeout = 1500ms;
    PasswordStorage storage(rememberedPasswordList(), slow);
    EXPECT_EQ(rememberedPasswordList().place(), RememberedPasswords::Place::loading);
    auto list = std::make_unique<PasswordListDialog>(nullptr);
    EXPECT_TRUE(list->editor()->isReadOnly());  // nothing to save over until the list is here

    ASSERT_TRUE(storage.waitUntilKept(10s));
    EXPECT_EQ(rememberedPasswordList().place(), RememberedPasswords::Place::file);
    EXPECT_EQ(rememberedPasswords(), QStringList{QStringLiteral("kept before")});
    EXPECT_FALSE(list->editor()->isReadOnly());
    EXPECT_EQ(list->editor()->toPlainText(), QStringLiteral("kept before"));
    EXPECT_TRUE(list->place()->text().contains(slow.filePath));

    addRememberedPassword(QStringLiteral("added"));
    ASSERT_TRUE(storage.waitUntilKept(10s));
    EXPECT_EQ(readPasswordFile(slow.filePath), (QStringList{QStringLiteral("kept before"), QStringLiteral("added")}));

    // The daemon comes back and answers what it was asked: the run stays with the file.
    ::kill(static_cast<pid_t>(daemon), SIGCONT);
    processEventsUntil([] { return false; }, 1s);
    EXPECT_EQ(rememberedPasswordList().place(), RememberedPasswords::Place::file);
    EXPECT_EQ(rememberedPasswords(), (QStringList{QStringLiteral("kept before"), QStringLiteral("added")}));
}

}  // namespace
