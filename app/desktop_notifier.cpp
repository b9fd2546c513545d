#include "app/desktop_notifier.h"

#include "extract/window_texts.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notice's body invokes.
const QString clickAction = QStringLiteral("default");

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus))
{
    // From whichever connection owns the service's name now: asking who owns it would wait on the bus.
    bus_.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
}

void DesktopNotifier::show(const Notice& notice)
{
    if (!bus_.isConnected())
        return;
    if (bodyMarkup_) {
        notify(notice, *bodyMarkup_);
        return;
    }
    ++unanswered_;
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, notice] {
        watcher->deleteLater();
        --unanswered_;
        const QDBusPendingReply<QStringList> capabilities = *watcher;
        // No service: the notice goes unseen, and the next one asks again.
        if (capabilities.isError())
            return;
        bodyMarkup_ = capabilities.value().contains(QStringLiteral("body-markup"));
        notify(notice, *bodyMarkup_);
    });
}

void DesktopNotifier::notify(const Notice& notice, bool bodyMarkup)
{
    // Archive names are the archives' own: a name like "<b>.zip" is shown as it is, never read as markup.
    QString body = qText(notice.text);
    if (bodyMarkup)
        body = body.toHtmlEscaped();
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("autoextract")}};
    call << qText(window_texts::noticeSender) << shownId_ << QStringLiteral("autoextract") << qText(notice.title)
         << body << QStringList{clickAction, qText(window_texts::noticeAction)} << hints << -1;
    shownClick_ = notice.click;
    ++unanswered_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        --unanswered_;
        const QDBusPendingReply<uint> id = *watcher;
        if (id.isError()) {
            // The service went away; the next notice asks the one that comes.
            bodyMarkup_.reset();
            return;
        }
        shownId_ = id.value();
    });
}

void DesktopNotifier::actionInvoked(uint id, const QString& action)
{
    // Other programs' notices invoke their actions on the same service.
    if (id == 0 || id != shownId_)
        return;
    if (action == clickAction)
        emit clicked(shownClick_);
}
