/*
 * Plays a table of steps against a single-shot timer. run() applies the first step at once, and
 * each tick() applies one more and rearms the timer for that row's wait. finish() drains what is
 * left without waiting.
 */
#include "screens/jobmodify/TStepAnimation.h"

#include <utility>

TStepAnimation::TStepAnimation(QObject *parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TStepAnimation::tick);
}

void TStepAnimation::run(const AnimationTable &table, StepRoutine step, DoneRoutine done)
{
    if (running_)
        finish();
    table_ = table;
    step_ = std::move(step);
    done_ = std::move(done);
    row_ = 0;
    count_ = 0;
    running_ = true;
    if (Instant) {
        finish();
        return;
    }
    tick();
}

// Applies the next step; false when none is left.
bool TStepAnimation::advance()
{
    // A row whose count is 0 is passed over: counts 2, 0, 1 give two steps of row 0, then one of
    // row 2.
    while (row_ < table_.size() && count_ >= table_[row_].count) {
        ++row_;
        count_ = 0;
    }
    if (row_ >= table_.size())
        return false;
    ++count_;
    if (step_)
        step_(table_[row_].pixels);
    return true;
}

void TStepAnimation::tick()
{
    if (!running_)
        return;
    const size_t row = row_ < table_.size() ? row_ : 0;
    if (!advance()) {
        // State is settled before the call, so the routine may itself start the next run().
        running_ = false;
        DoneRoutine done = std::move(done_);
        if (done)
            done();
        return;
    }
    const int wait = row_ < table_.size() ? table_[row_].waitMs : (row < table_.size() ? table_[row].waitMs : 0);
    timer_.start(wait);
}

void TStepAnimation::finish()
{
    if (!running_)
        return;
    timer_.stop();
    while (advance()) {
    }
    running_ = false;
    DoneRoutine done = std::move(done_);
    if (done)
        done();
}
