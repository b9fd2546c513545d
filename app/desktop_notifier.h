#pragma once
// Notices on the Linux desktop: the freedesktop notification service (org.freedesktop.Notifications)
// on the session bus, through Qt DBus. Every call is asynchronous, so the window never waits on a
// service that is slow or missing; with no service on the bus (none runs, or no bus at all) a
// notice goes unseen and nothing else happens. A click on the notice (its default action) comes
// back as clicked().

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

#include "extract/batch_notices.h"

class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

    // On the UI thread; returns at once.
    void show(const Notice& notice) override;
    // Calls to the service sent and not yet answered.
    int unanswered() const { return unanswered_; }

signals:
    // The user clicked the notice shown last; click names what it brings forward.
    void clicked(NoticeClick click);

private slots:
    void actionInvoked(uint id, const QString& action);

private:
    // Sends the notice, its body written for a service that reads markup in it or for one that does not.
    void notify(const Notice& notice, bool bodyMarkup);

    QDBusConnection bus_;
    // Whether the service reads markup in a body; asked once it answers, asked again while it does not.
    std::optional<bool> bodyMarkup_;
    // The notice shown last, which the next one replaces: its id from the service (0 before the
    // service answered) and what a click on it brings forward.
    uint shownId_ = 0;
    NoticeClick shownClick_ = NoticeClick::window;
    int unanswered_ = 0;
};
