#include "app/keyring_item.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

KeyringAnswer answerOf(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return KeyringAnswer::done;
    case QKeychain::EntryNotFound:
        return KeyringAnswer::notFound;
    default:
        return KeyringAnswer::unavailable;
    }
}

// Runs job and calls finish once: with the job's answer, or with timedOut when the keyring has not
// answered in time. The job deletes itself once it ends, also after a timeout: a job deleted while
// the keyring still owes it an answer would be called back once gone.
void runBounded(QKeychain::Job* job, std::chrono::milliseconds timeout, QObject* context,
                std::function<void(KeyringAnswer, QKeychain::Job*)> finish)
{
    auto answered = std::make_shared<bool>(false);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // a plain file is ours to choose, as one only the user reads
    QPointer<QObject> alive(context);
    QObject::connect(job, &QKeychain::Job::finished, job, [answered, alive, finish](QKeychain::Job* ended) {
        if (*answered || alive.isNull())
            return;
        *answered = true;
        finish(answerOf(*ended), ended);
    });
    QTimer::singleShot(timeout, context, [answered, finish] {
        if (*answered)
            return;
        *answered = true;
        finish(KeyringAnswer::timedOut, nullptr);
    });
    job->start();
}

}  // namespace

void readKeyringItem(const KeyringItem& item, std::chrono::milliseconds timeout, QObject* context,
                     std::function<void(KeyringAnswer, QByteArray)> answer)
{
    auto* job = new QKeychain::ReadPasswordJob(item.service);
    job->setKey(item.key);
    runBounded(job, timeout, context, [answer = std::move(answer)](KeyringAnswer result, QKeychain::Job* ended) {
        QByteArray data;
        if (result == KeyringAnswer::done && ended != nullptr)
            data = static_cast<QKeychain::ReadPasswordJob*>(ended)->binaryData();
        answer(result, data);
    });
}

void writeKeyringItem(const KeyringItem& item, const QByteArray& data, std::chrono::milliseconds timeout,
                      QObject* context, std::function<void(KeyringAnswer)> answer)
{
    auto* job = new QKeychain::WritePasswordJob(item.service);
    job->setKey(item.key);
    job->setBinaryData(data);
    runBounded(job, timeout, context,
               [answer = std::move(answer)](KeyringAnswer result, QKeychain::Job*) { answer(result); });
}
