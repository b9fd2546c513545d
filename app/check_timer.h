#pragma once
// The window's check timer (时钟1): a period in milliseconds that raises tick() on the UI thread
// every period while it is above 0, and nothing while it is 0 or less.

#include <QObject>
#include <QTimer>

class CheckTimer : public QObject {
    Q_OBJECT
public:
    explicit CheckTimer(QObject* parent = nullptr);

    // Setting the period it already has changes nothing: a running interval goes on undisturbed.
    // A new value cancels the running interval; above 0 a new one starts and first fires one full
    // period from now.
    void setPeriod(int milliseconds);
    int period() const { return period_; }
    bool isTicking() const { return timer_.isActive(); }
    // Milliseconds until the next tick, or -1 while it does not tick.
    int remainingTime() const { return timer_.remainingTime(); }

signals:
    void tick();

private:
    QTimer timer_;
    int period_ = 0;
};
