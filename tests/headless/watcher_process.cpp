/*
 * Runs the built program as a child QProcess with an environment of its own, optionally piping its
 * standard output into a second reader process, and reads that output line by line against
 * steady-clock deadlines. nextLine is the one place output is read: waitForLine parses each line
 * as JSON and keeps it in lines_, waitForText only matches text, and waitForEnd drains what is
 * left once the program has exited. Every line read is added to output_, whichever wait took it.
 * The destructor kills whichever of the two processes is still running.
 */
#include "watcher_process.h"

#include <QJsonDocument>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>

QString watcherProgram()
{
    return QStringLiteral(AUTOEXTRACT_PROGRAM_PATH);
}

// The strings are converted and captured by value, so the matcher outlives its arguments; an empty
// archive matches any archive, so isEvent("end") takes the first end line of any archive.
std::function<bool(const QJsonObject&)> isEvent(const char* event, const std::string& archive)
{
    return [event = QString::fromUtf8(event), archive = QString::fromStdString(archive)](const QJsonObject& line) {
        return line.value("event").toString() == event &&
               (archive.isEmpty() || line.value("archive").toString() == archive);
    };
}

WatcherProcess::WatcherProcess(const QStringList& arguments, const std::string& home, const QStringList& reader)
{
    // The pipe into the reader is set before process_ is started further down; the reader's own
    // output is thrown away.
    if (!reader.isEmpty()) {
        process_.setStandardOutputProcess(&reader_);
        reader_.setStandardOutputFile(QProcess::nullDevice());
        reader_.start(reader.front(), reader.mid(1));
        EXPECT_TRUE(reader_.waitForStarted(10000)) << reader_.errorString().toStdString();
    }
    // A default QProcessEnvironment is empty, so the program sees only these four variables and
    // nothing of the test's own environment.
    QProcessEnvironment environment;
    environment.insert("HOME", QString::fromStdString(home));
    environment.insert("PATH", "/usr/bin:/bin");
    environment.insert("LANG", "C.UTF-8");
    // Were a window's application made, it would look for this display and end the program: the
    // watcher must never make one.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // No DISPLAY, no D-Bus session, no runtime folder with a bus: a server.
    process_.setProcessEnvironment(environment);
    process_.setProgram(watcherProgram());
    process_.setArguments(arguments);
    process_.start();
    EXPECT_TRUE(process_.waitForStarted(10000)) << process_.errorString().toStdString();
}

WatcherProcess::~WatcherProcess()
{
    // Both processes are killed and waited for, up to ten seconds each, so no child outlives the
    // test.
    for (QProcess* process : {&process_, &reader_}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
}

std::optional<std::string> WatcherProcess::nextLine(std::chrono::steady_clock::time_point deadline)
{
    while (!process_.canReadLine()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Gives up once the deadline has passed, or when the program has ended with nothing left
        // in the buffer.
        if (left.count() <= 0 || (process_.state() == QProcess::NotRunning && process_.bytesAvailable() == 0))
            return std::nullopt;
        // The wait is bounded by the time left; a false return while the program still runs just
        // loops back to check the deadline again.
        if (!process_.waitForReadyRead(static_cast<int>(left.count())) && process_.state() == QProcess::NotRunning &&
            !process_.canReadLine())
            return std::nullopt;
    }
    // output_ keeps the line with its newline, while the caller gets it without.
    std::string line = process_.readLine().toStdString();
    output_ += line;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

std::optional<QJsonObject> WatcherProcess::waitForLine(const std::function<bool(const QJsonObject&)>& matches,
                                                       std::chrono::milliseconds limit)
{
    // One deadline covers the whole search, so lines that do not match use up the same limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (const std::optional<std::string> line = nextLine(deadline)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*line), &error);
        // A line that is not JSON fails the test but is still kept, as an empty object, and the
        // search goes on.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << *line;
        const QJsonObject object = document.object();
        EXPECT_TRUE(object.value("time").isString() && object.value("event").isString()) << *line;
        lines_.push_back(object);
        if (matches(object))
            return object;
    }
    return std::nullopt;
}

std::optional<std::string> WatcherProcess::waitForText(const std::string& part, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (const std::optional<std::string> line = nextLine(deadline)) {
        if (line->find(part) != std::string::npos)
            return line;
    }
    return std::nullopt;
}

void WatcherProcess::sendSignal(int signalNumber)
{
    // processId is 0 when the program is not running; a failed ASSERT here only returns from this
    // function.
    const qint64 pid = process_.processId();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), signalNumber), 0);
}

bool WatcherProcess::waitForEnd(std::chrono::milliseconds limit)
{
    // On a timeout nothing more is read and false is returned.
    if (!process_.waitForFinished(static_cast<int>(limit.count())))
        return false;
    // What it printed while ending: the lines after the last one read.
    while (const std::optional<std::string> line = nextLine(std::chrono::steady_clock::now())) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*line));
        if (document.isObject())
            lines_.push_back(document.object());
    }
    return true;
}

std::string WatcherProcess::output() const
{
    return output_;
}

std::string WatcherProcess::standardError()
{
    // Takes everything buffered on standard error so far, so a second call returns only what was
    // written after the first.
    return process_.readAllStandardError().toStdString();
}
