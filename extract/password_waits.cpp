/*
 * Tracks, per archive path, whether its password question is asked, answered or declined, and
 * stamps each entry with the file's device, id, size and modification time. isWaiting and
 * takeAnswer read through currentWait, so a different file under the same name is never held back.
 * retry and retryAll clear declined entries. A second map counts wrong answers, checked against
 * the same stamp. One mutex guards everything, and answersArrived_ tells the pass to search again.
 */
#include "extract/password_waits.h"

#include <utility>

bool PasswordWaits::Identity::operator==(const Identity& other) const
{
    return device == other.device && fileId == other.fileId && size == other.size && modified == other.modified;
}

std::optional<PasswordWaits::Identity> PasswordWaits::identityOf(const std::string& path)
{
    const std::optional<FileStatus> status = fileStatus(path);
    if (!status)
        return std::nullopt;
    return Identity{status->device, status->fileId, status->size, status->modified};
}

PasswordWaits::Wait* PasswordWaits::currentWait(const std::string& path)
{
    const auto found = waits_.find(path);
    if (found == waits_.end())
        return nullptr;
    const std::optional<Identity> now = identityOf(path);
    // A file that is gone, or differs in any of the four fields, ends the wait. The entry is
    // erased, so the new file is handled like any other.
    if (!now || !(*now == found->second.identity)) {
        waits_.erase(found);
        return nullptr;
    }
    return &found->second;
}

void PasswordWaits::asked(const std::string& path)
{
    std::lock_guard lock(mutex_);
    // Nothing is recorded when the file cannot be looked at, so isWaiting for it stays false.
    if (const std::optional<Identity> identity = identityOf(path))
        waits_[path] = Wait{*identity, Stage::asked, {}};
}

void PasswordWaits::answer(const std::string& path, std::optional<std::string> password)
{
    std::lock_guard lock(mutex_);
    const auto found = waits_.find(path);
    // An answer for a path that is no longer asked about is dropped: one retried away, or one
    // stopped by stopAsking.
    if (found == waits_.end() || found->second.stage != Stage::asked)
        return;
    found->second.stage = password ? Stage::answered : Stage::declined;
    found->second.password = password.value_or("");
    answersArrived_ = true;
}

bool PasswordWaits::isWaiting(const std::string& path)
{
    std::lock_guard lock(mutex_);
    const Wait* wait = currentWait(path);
    // An answered wait no longer holds the archive back; the pass is to take the answer and try
    // it.
    return wait != nullptr && wait->stage != Stage::answered;
}

std::optional<std::string> PasswordWaits::takeAnswer(const std::string& path)
{
    std::lock_guard lock(mutex_);
    Wait* wait = currentWait(path);
    if (wait == nullptr || wait->stage != Stage::answered)
        return std::nullopt;
    std::string password = std::move(wait->password);
    // The wait ends once its answer is taken, so a second call returns nothing.
    waits_.erase(path);
    return password;
}

bool PasswordWaits::answersArrived()
{
    std::lock_guard lock(mutex_);
    return std::exchange(answersArrived_, false);
}

int PasswordWaits::wrongAnswerGiven(const std::string& path)
{
    std::lock_guard lock(mutex_);
    const std::optional<Identity> identity = identityOf(path);
    if (!identity)
        return 0;
    WrongAnswers& wrong = wrongAnswers_[path];
    if (!(wrong.identity == *identity))
        wrong = WrongAnswers{*identity, 0};  // another file under that name starts afresh
    return ++wrong.count;
}

void PasswordWaits::stopAsking(const std::string& path)
{
    std::lock_guard lock(mutex_);
    if (const std::optional<Identity> identity = identityOf(path))
        waits_[path] = Wait{*identity, Stage::declined, {}};
}

bool PasswordWaits::retry(const std::string& path)
{
    std::lock_guard lock(mutex_);
    const auto found = waits_.find(path);
    if (found == waits_.end() || found->second.stage != Stage::declined)
        return false;
    waits_.erase(found);
    // Dropping the wrong answers too makes wrongAnswerGiven count from one again.
    wrongAnswers_.erase(path);
    answersArrived_ = true;
    return true;
}

void PasswordWaits::retryAll()
{
    std::lock_guard lock(mutex_);
    for (auto it = waits_.begin(); it != waits_.end();) {
        if (it->second.stage == Stage::declined) {
            wrongAnswers_.erase(it->first);
            it = waits_.erase(it);
            answersArrived_ = true;
        } else {
            ++it;
        }
    }
}
