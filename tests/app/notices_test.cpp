// Batches told of on the Linux desktop: the notice reaches the freedesktop notification service on
// a session bus of the test's own (with_private_bus.sh), where a listener of the test's owns the
// service's name, records each call and invokes the notice's action as a click would; a click
// brings the window with the record or the password prompt; with no service the window goes on.

#include "tests/support/event_loop.h"
#include "fake_dialogs.h"
#include "app/desktop_notifier.h"
#include "app/main_window.h"
#include "app/password_prompt.h"
#include "app/qt_password_access.h"
#include "app/record_window.h"
#include "scratch_settings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The well-known bus name the notifier sends to; each listener claims it, and the last bus test
// checks first that nobody holds it.
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
// Object path the listener exports its slots at and sends ActionInvoked from.
const QString servicePath = QStringLiteral("/org/freedesktop/Notifications");

// Stands in for the desktop's notification service, on a connection of its own.
class NotificationListener : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The arguments of one Notify call, in the order they arrived over the bus; tests read them
    // back through calls.
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    // Opens a second, named connection to the session bus, separate from
    // QDBusConnection::sessionBus() that the notifier uses, so Notify reaches the listener as a
    // real call from another peer. The capabilities are what GetCapabilities answers; the markup
    // test varies them per case.
    explicit NotificationListener(QStringList capabilities)
        : capabilities_(std::move(capabilities)),
          bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-listener")))
    {
    }
    // Drops the name and object, then the named connection itself, so a later listener in the same
    // process can connect under the same connection name and claim the service again, as the
    // markup test's loop does.
    ~NotificationListener() override
    {
        bus_.unregisterService(serviceName);
        bus_.unregisterObject(servicePath);
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-listener"));
    }

    // Exports the slots first and only then claims the name, so a caller that finds the name never
    // finds it without the methods. It gives false if either step fails, for instance while
    // another connection still owns the name.
    bool own()
    {
        return bus_.registerObject(servicePath, this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService(serviceName);
    }
    // The user clicks notice id (or another of its actions).
    void invoke(uint id, const QString& action)
    {
        // Sent from the service's path and interface, as the real service sends it. The signal
        // goes to every listener, so the notifier has to pick out its own notice by id.
        QDBusMessage signal = QDBusMessage::createSignal(servicePath, QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        // The arguments are the notice id, then the action key.
        signal << id << action;
        bus_.send(signal);
    }

    // Filled by Notify, one entry per call, in arrival order.
    std::vector<Call> calls;

public slots:
    // The notifier chooses whether to escape the body from this list, as the markup test shows.
    QStringList GetCapabilities() { return capabilities_; }
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        // Recorded before the reply goes out, so once the notifier has its answer, the call is
        // already in the list.
        calls.push_back({appName, replacesId, icon, summary, body, actions, hints, timeout});
        // A replaced notice keeps its id: Notify with replaces_id answers with that same id.
        return replacesId != 0 ? replacesId : nextId_++;
    }
    // Accepted and ignored, so a close request gets a reply instead of an unknown-method error.
    void CloseNotification(uint) {}

private:
    const QStringList capabilities_;
    QDBusConnection bus_;
    // The first fresh notice gets 41, which is why the tests invoke 41; a second fresh one would
    // get 42.
    uint nextId_ = 41;
};

// Its click target is record, so a click on it opens the record window.
const Notice failures{"解压失败", "2 个压缩包解压失败：x.zip（文件损坏）…", NoticeClick::record};

class NoticesTest : public ::testing::Test {
protected:
    // Every test here needs the private bus set up by the wrapping script; without it they stop at
    // this line.
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no private session bus"; }

    std::vector<NoticeClick> clicks;
    // Declared after clicks, so clicks exists before the connection below can push to it.
    DesktopNotifier notifier{QDBusConnection::sessionBus()};
    // Each click the notifier reports is appended to clicks, in order.
    QMetaObject::Connection clicked =
        QObject::connect(&notifier, &DesktopNotifier::clicked, [this](NoticeClick click) { clicks.push_back(click); });
};

TEST_F(NoticesTest, TheNoticeReachesTheServiceAndOnlyItsOwnClickComesBack)
{
    NotificationListener listener({QStringLiteral("body"), QStringLiteral("actions")});
    ASSERT_TRUE(listener.own());
    notifier.show(failures);
    // Both halves are needed. The listener must have the call, and the notifier must have its
    // reply, which carries the id 41 that clicks are matched against.
    ASSERT_TRUE(processEventsUntil([&] { return listener.calls.size() == 1 && notifier.unanswered() == 0; }));
    const NotificationListener::Call& call = listener.calls[0];
    EXPECT_EQ(call.appName, QStringLiteral("自动解压"));
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("解压失败"));
    EXPECT_EQ(call.body, QStringLiteral("2 个压缩包解压失败：x.zip（文件损坏）…"));
    // Actions come in key and label pairs, so one action takes two entries; "default" is the key
    // for a click on the notice body.
    ASSERT_GE(call.actions.size(), 2);
    EXPECT_EQ(call.actions[0], QStringLiteral("default"));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("autoextract"));

    // Another program's notice clicked, then ours: signals arrive in order, so once ours has come
    // the other one has been seen and passed over.
    listener.invoke(7, QStringLiteral("default"));
    listener.invoke(41, QStringLiteral("default"));
    ASSERT_TRUE(processEventsUntil([&] { return !clicks.empty(); }));
    // Exactly one entry: the click on id 7 was dropped, not reported as a click.
    EXPECT_EQ(clicks, std::vector<NoticeClick>{NoticeClick::record});

    // The next notice takes the place of the one before, and a click on it names its own target.
    notifier.show({"等待密码", "1 个压缩包等待密码：y.rar（需要密码）", NoticeClick::passwordPrompt});
    // The same two-part wait as above, this time for the second call.
    ASSERT_TRUE(processEventsUntil([&] { return listener.calls.size() == 2 && notifier.unanswered() == 0; }));
    // The notifier sends the id of its previous notice, and the listener answers with that same
    // 41, so invoking 41 now reaches the new notice.
    EXPECT_EQ(listener.calls[1].replacesId, 41u);
    listener.invoke(41, QStringLiteral("default"));
    ASSERT_TRUE(processEventsUntil([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks[1], NoticeClick::passwordPrompt);
}

TEST_F(NoticesTest, AnArchiveNameIsNeverReadAsMarkup)
{
    // Holds both a tag and an entity, so any escaping shows up in the body.
    const Notice named{"解压失败", "1 个压缩包解压失败：<b>&amp.zip（文件损坏）", NoticeClick::record};
    struct Case {
        const char* title;
        QStringList capabilities;
        QString body;
    };
    // With body-markup, each of <, > and & is escaped, so "&amp" becomes "&amp;amp". Without it,
    // the text goes through untouched.
    for (const Case& c : {
             Case{"a service that reads markup",
                  {QStringLiteral("body"), QStringLiteral("body-markup")},
                  QStringLiteral("1 个压缩包解压失败：&lt;b&gt;&amp;amp.zip（文件损坏）")},
             Case{"a service that shows the text as it is",
                  {QStringLiteral("body")},
                  QStringLiteral("1 个压缩包解压失败：<b>&amp.zip（文件损坏）")},
         }) {
        // A notifier and a listener made fresh for each case, so neither case's capabilities or
        // notice id reach the other.
        DesktopNotifier own(QDBusConnection::sessionBus());
        NotificationListener listener(c.capabilities);
        ASSERT_TRUE(listener.own()) << c.title;
        own.show(named);
        ASSERT_TRUE(processEventsUntil([&] { return listener.calls.size() == 1 && own.unanswered() == 0; })) << c.title;
        EXPECT_EQ(listener.calls[0].body, c.body) << c.title;
    }
}

TEST_F(NoticesTest, WithoutAServiceTheNoticeGoesUnseenAndTheNextServiceGetsTheNextOne)
{
    // The precondition here is that no listener has claimed the service name yet.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName).value());
    notifier.show(failures);
    // Answered by the bus with an error, never waited for.
    ASSERT_TRUE(processEventsUntil([&] { return notifier.unanswered() == 0; }));

    NotificationListener listener({QStringLiteral("body")});
    ASSERT_TRUE(listener.own());
    notifier.show({"处理完毕！", "5 个压缩包解压完成", NoticeClick::window});
    ASSERT_TRUE(processEventsUntil([&] { return !listener.calls.empty() && notifier.unanswered() == 0; }));
    // Exactly one call: the unanswered first notice is not sent again once a service appears.
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].body, QStringLiteral("5 个压缩包解压完成"));
}

// Keeps the notices it is given instead of sending them anywhere, so tests can compare them
// directly.
class RecordingNotifier final : public Notifier {
public:
    void show(const Notice& notice) override { shown.push_back(notice); }
    std::vector<Notice> shown;
};

class WindowNoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.valid());
        window.showCentred();
        // The window asks this lambda whether it is active before telling a batch; tests change
        // active between passes.
        window.tellBatchesThrough(notifier, [this] { return active; });
    }
    // A pass with its first archive at work, then its end, as the session's events bring them.
    void pass(const PassResult& result)
    {
        // Working status comes before the end of the pass, in the same order the session's events
        // bring them.
        window.events()->statusChanged({.kind = SessionStatus::Kind::working, .archive = "x.zip"});
        window.events()->passEnded(result);
    }

    ScratchSettings settings{QStringLiteral("notices")};
    FakeDialogs dialogs;
    mainWindow window{dialogs, dialogs};
    RecordingNotifier notifier;
    bool active = false;
};

TEST_F(WindowNoticesTest, ABatchIsToldOfOnlyWhileTheWindowIsNotActive)
{
    active = true;
    pass({1, {0, 1, 0}, "x.zip", {FailureKind::damaged}});
    // The window was active, so this batch is not told.
    EXPECT_TRUE(notifier.shown.empty());
    active = false;
    pass({2, {0, 1, 0}, "x.zip", {FailureKind::damaged}});
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0], (Notice{"解压失败", "1 个压缩包解压失败：x.zip（文件损坏）", NoticeClick::record}));
}

TEST_F(WindowNoticesTest, AClickOnTheServicesNoticeOpensTheRecord)
{
    NotificationListener listener({QStringLiteral("body")});
    ASSERT_TRUE(listener.own());
    DesktopNotifier desktop(QDBusConnection::sessionBus());
    // Lets a click on the bus reach the window through noticeClicked.
    QObject::connect(&desktop, &DesktopNotifier::clicked, &window, &mainWindow::noticeClicked);
    // The window reports itself as never active, so every batch is told through desktop.
    window.tellBatchesThrough(desktop, [] { return false; });
    pass({1, {0, 2, 0}, "x.zip", {FailureKind::damaged}});
    ASSERT_TRUE(processEventsUntil([&] { return listener.calls.size() == 1 && desktop.unanswered() == 0; }));
    // Nothing opens the record before the click.
    EXPECT_EQ(window.recordWindow(), nullptr);
    // 41 is the first id this listener hands out, so it is the notice that was just shown.
    listener.invoke(41, QStringLiteral("default"));
    ASSERT_TRUE(
        processEventsUntil([&] { return window.recordWindow() != nullptr && window.recordWindow()->isVisible(); }));
}

TEST_F(WindowNoticesTest, AClickForThePasswordBringsThePromptForward)
{
    QtPasswordAccess access{&window, window.uiThread()};
    access.askForPassword("机密.zip", false, [](std::optional<std::string>) {});
    PasswordPrompt* prompt = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        prompt = window.findChild<PasswordPrompt*>();
        return prompt != nullptr && prompt->isVisible();
    }));
    ASSERT_NE(prompt->windowHandle(), nullptr);
    // The prompt starts unable to take the focus, so a change after the click can be seen.
    ASSERT_TRUE(prompt->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    window.noticeClicked(NoticeClick::passwordPrompt);
    // Brought forward, ready for typing; the record is not what waits.
    EXPECT_FALSE(prompt->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(window.recordWindow(), nullptr);
    prompt->close();
}

TEST_F(WindowNoticesTest, AClickForTheWindowAloneRestoresItFromTheTaskbar)
{
    window.showMinimized();
    // Minimising can finish asynchronously, so the test waits for it before sending the click.
    ASSERT_TRUE(processEventsUntil([&] { return window.isMinimized(); }));
    window.noticeClicked(NoticeClick::window);
    ASSERT_TRUE(processEventsUntil([&] { return !window.isMinimized() && window.isVisible(); }));
    // A click for the window alone opens no record.
    EXPECT_EQ(window.recordWindow(), nullptr);
}

}  // namespace

#include "notices_test.moc"
