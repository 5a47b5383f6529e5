#pragma once
// A movement made of step rows (pixels × count, a wait after each step),
// driven by a timer so that the window stays alive between steps and no
// nested event loop runs. With Instant on (tests) every step is applied at
// once and the end is reported before run() returns.
#include "screens/jobmodify/JobModVariant.h"

#include <QObject>
#include <QTimer>

#include <functional>

class TStepAnimation : public QObject {
    Q_OBJECT
public:
    using StepRoutine = std::function<void(int pixels)>;
    using DoneRoutine = std::function<void()>;

    explicit TStepAnimation(QObject *parent = nullptr);

    // Starts the movement; a running one is finished first.
    void run(const AnimationTable &table, StepRoutine step, DoneRoutine done);
    bool running() const { return running_; }
    // Applies the remaining steps now and reports the end.
    void finish();

    inline static bool Instant = false;

private:
    void tick();
    bool advance();

    QTimer timer_;
    AnimationTable table_;
    StepRoutine step_;
    DoneRoutine done_;
    size_t row_ = 0;
    int count_ = 0;
    bool running_ = false;
};
