#pragma once
// The password questions, one at a time: a second archive that needs a password while the user is
// still asked about the first waits in line, and is asked about once that question is answered.
// Prompts that pile up over each other hide the window and each other, and take the focus from
// whatever the user was typing into each time.

#include <deque>
#include <mutex>
#include <optional>
#include <string>

class PasswordQuestions {
public:
    struct Question {
        std::string path;  // the archive in the watched folder
        std::string name;  // its name, as the prompt shows it
        bool afterWrongOne = false;
    };

    // The question for path: the one to put to the user now, or nothing when another is open and
    // this one waits in line (or is already open or in line).
    std::optional<Question> ask(Question question);
    // The open question for path was answered: the next one in line that stillWaiting says is
    // still due, to put to the user now; nothing when none is.
    template <class StillWaiting>
    std::optional<Question> answered(const std::string& path, StillWaiting stillWaiting);
    // How many questions wait behind the open one.
    int waitingInLine() const;
    // Whether a question is open or in line.
    bool pending() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> open_;
    std::deque<Question> line_;
};

template <class StillWaiting>
std::optional<PasswordQuestions::Question> PasswordQuestions::answered(const std::string& path,
                                                                       StillWaiting stillWaiting)
{
    std::lock_guard lock(mutex_);
    if (open_ != path)
        return std::nullopt;
    open_.reset();
    while (!line_.empty()) {
        Question next = std::move(line_.front());
        line_.pop_front();
        // An archive taken away or replaced meanwhile is no longer asked about.
        if (stillWaiting(next.path)) {
            open_ = next.path;
            return next;
        }
    }
    return std::nullopt;
}
