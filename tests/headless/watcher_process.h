#pragma once
// The real program started as the watcher without a window, as a user or systemd starts it, in a
// scratch home folder, without a display or a D-Bus session; its lines read as they come, every
// wait bounded.

#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class WatcherProcess {
public:
    // Starts the program with arguments; home is its HOME, where its settings and record go. With
    // a reader, its standard output goes to that program (started here too) instead of the test.
    WatcherProcess(const QStringList& arguments, const std::string& home, const QStringList& reader = {});
    ~WatcherProcess();

    // The next JSON line that matches, within limit; each line read on the way is kept in lines()
    // and must parse as an object with a time and an event, or the test fails.
    std::optional<QJsonObject> waitForLine(const std::function<bool(const QJsonObject&)>& matches,
                                           std::chrono::milliseconds limit);
    // The next line of text that contains part, within limit.
    std::optional<std::string> waitForText(const std::string& part, std::chrono::milliseconds limit);
    const std::vector<QJsonObject>& lines() const { return lines_; }
    // Every line read so far, JSON or not, one after the other.
    std::string output() const;

    void sendSignal(int signalNumber);
    // Whether it ended within limit; then its exit code and standard error, and the lines it printed last.
    bool waitForEnd(std::chrono::milliseconds limit);
    int exitCode() const { return process_.exitCode(); }
    bool exitedNormally() const { return process_.exitStatus() == QProcess::NormalExit; }
    // Whether the reader has ended within limit.
    bool waitForReaderEnd(std::chrono::milliseconds limit)
    {
        return reader_.waitForFinished(static_cast<int>(limit.count()));
    }
    std::string standardError();

private:
    std::optional<std::string> nextLine(std::chrono::steady_clock::time_point deadline);

    QProcess reader_;
    QProcess process_;
    std::vector<QJsonObject> lines_;
    std::string output_;
};

// The program's path, as built for this tree.
QString watcherProgram();
// An event's matcher: the line is event, about archive (any archive when empty).
std::function<bool(const QJsonObject&)> isEvent(const char* event, const std::string& archive = {});
