/*
 * Keeps one password question open at a time: ask opens one when none is open, else queues it,
 * with one entry per path, and answered in the header opens the next. One mutex guards both.
 */
#include "extract/password_questions.h"

#include <algorithm>

std::optional<PasswordQuestions::Question> PasswordQuestions::ask(Question question)
{
    std::lock_guard lock(mutex_);
    if (open_ == question.path)
        return std::nullopt;
    const auto queued = std::find_if(line_.begin(), line_.end(),
                                     [&question](const Question& waiting) { return waiting.path == question.path; });
    // A question already in line is replaced where it stands, so its newer name or afterWrongOne
    // is kept without moving it to the back.
    if (queued != line_.end()) {
        *queued = std::move(question);
        return std::nullopt;
    }
    if (open_) {
        line_.push_back(std::move(question));
        return std::nullopt;
    }
    open_ = question.path;
    return question;
}

int PasswordQuestions::waitingInLine() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(line_.size());
}

bool PasswordQuestions::pending() const
{
    std::lock_guard lock(mutex_);
    return open_.has_value() || !line_.empty();
}
