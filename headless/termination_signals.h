#pragma once
// SIGTERM (systemd stopping the unit) and SIGINT (Ctrl+C) turned into a call on the main thread's
// event loop, where the watcher can end the session in its one clean order. A signal handler may
// do almost nothing; this one writes a byte into a pipe that the event loop watches.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per process.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    // False when the handlers could not be installed (the program still ends on the signal, uncleanly).
    bool installed() const { return notifier_ != nullptr; }

signals:
    // On the main thread, once per signal received; signalNumber is SIGTERM or SIGINT.
    void received(int signalNumber);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
