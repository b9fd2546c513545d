/*
 * Queues a call to the application object; on the main thread it runs whatever the hand-off still
 * holds pending.
 */
#include "app/application_wake.h"

#include <QCoreApplication>
#include <QMetaObject>

bool wakeThroughTheApplication(const std::weak_ptr<UiThreadHandOff>& handOff)
{
    return QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [handOff] {
            // A hand-off already destroyed locks to null, so the queued call does nothing.
            if (const std::shared_ptr<UiThreadHandOff> calls = handOff.lock())
                calls->runPending();
        },
        Qt::QueuedConnection);
}
