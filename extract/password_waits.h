#pragma once
// The archives that wait for the user's password, and the answers that came. An archive that
// needs one stays in the watched folder; while the user has not answered, and after the user
// declined, later passes leave it alone, until its file changes (a new archive under that name).

#include "platform/file_status.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

class PasswordWaits {
public:
    // The user is being asked for the password of the archive at path (as it is now).
    void asked(const std::string& path);
    // The user's answer for path, from any thread: the password, or nothing when declined.
    void answer(const std::string& path, std::optional<std::string> password);
    // Whether a pass leaves the archive at path alone: asked and not answered, or declined, and the
    // file is still the one asked about.
    bool isWaiting(const std::string& path);
    // The password the user gave for path, taken once. Nothing when none is there or when the file
    // is no longer the one asked about.
    std::optional<std::string> takeAnswer(const std::string& path);
    // Whether answers came since the last call (a quiet folder must be searched again).
    bool answersArrived();
    // A password the user gave for path did not open it; how many of the user's answers for this
    // file have not.
    int wrongAnswerGiven(const std::string& path);
    // No more questions for path until its file changes (a new archive under that name).
    void stopAsking(const std::string& path);
    // The user wants path tried again: a declined question (or one stopped after wrong answers) is
    // forgotten, with its wrong answers, so the next pass tries the remembered passwords and asks
    // anew. A question still open is left as it is. True when path was waiting that way.
    bool retry(const std::string& path);
    // retry for every archive whose question was declined or stopped.
    void retryAll();

private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t fileId = 0;
        std::uint64_t size = 0;
        std::chrono::nanoseconds modified{0};
        bool operator==(const Identity& other) const;
    };
    enum class Stage { asked, answered, declined };
    struct Wait {
        Identity identity;
        Stage stage = Stage::asked;
        std::string password;
    };
    static std::optional<Identity> identityOf(const std::string& path);
    // The wait for path when the file is still the one asked about; a stale one is dropped.
    Wait* currentWait(const std::string& path);

    struct WrongAnswers {
        Identity identity;
        int count = 0;
    };

    std::mutex mutex_;
    std::map<std::string, Wait> waits_;
    std::map<std::string, WrongAnswers> wrongAnswers_;
    // Answers came, or archives are due again after a retry.
    bool answersArrived_ = false;
};
