#pragma once
// A table of pushed-event sequences run against a list frame that lets a
// burst of changes wait for one sort at the end of the event-loop turn, and
// against a reference frame of the same kind that sorts after every change
// (its deferral's sortEveryChange): after every turn both show the same
// display rows (order, group rows and so the rows under each group) and the
// same selection.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TTurnStep {
    enum Op { Push, Remove, Clear, Select, Order, Turn };
    TTurnStep(Op o, int b = 0, std::string a = {}) : op(o), book(b), attrs(std::move(a)) {}
    Op op;
    int book;           // Push, Remove, Select; Order: the heading's column id
    std::string attrs;  // Push: the row's attributes
};

struct TTurnCase {
    const char *name;
    std::vector<TTurnStep> steps;
};

// What the table does to and reads of one frame.
struct TTurnFrame {
    std::function<std::vector<std::string>()> rows;  // "[caption]" for a group row, else the book
    std::function<int()> selectedRow;                // grid row, 0 for none
    std::function<void(int book)> select;            // selects the job's row
    std::function<void(int columnId)> order;         // a click on a column heading
    std::function<bool()> unsettled;                 // a sort waits
};

// The table's view of a frame that keeps its display rows in `allocatedList`
// (a list of day `day`'s jobs and group rows) and selects with its grid's
// current row.
template <class Frame>
TTurnFrame TurnFrameOfAllocatedList(Frame *f, int day)
{
    TTurnFrame t;
    t.rows = [f] {
        std::vector<std::string> out;
        for (const auto &r : f->allocatedList)
            out.push_back(r.group ? "[" + r.caption.toStdString() + "]" : std::to_string(r.book));
        return out;
    };
    t.selectedRow = [f] { return f->CurrentGridRow(); };
    t.select = [f, day](int book) { f->SetCurrentGridRow(f->allocatedList.IndexOf(book, day) + 1); };
    t.order = [f](int column) { f->HeadingClick(column); };
    t.unsettled = [f] { return f->allocatedList.Unsettled(); };
    return t;
}

// Runs the cases; `push` hands a Push, Remove or Clear step to the job list
// handler both frames observe. Answers how many turns found the frame
// waiting for its sort (the table must show the wait, not only the result).
inline int RunTurnCases(const std::vector<TTurnCase> &cases, const TTurnFrame &frame, const TTurnFrame &ref,
                        const std::function<void(const TTurnStep &)> &push)
{
    int waited = 0;
    for (const TTurnCase &c : cases) {
        SCOPED_TRACE(c.name);
        push({TTurnStep::Clear});
        QCoreApplication::processEvents();
        int turn = 0;
        for (const TTurnStep &s : c.steps) {
            switch (s.op) {
            case TTurnStep::Push:
            case TTurnStep::Remove:
            case TTurnStep::Clear: push(s); break;
            case TTurnStep::Select:
                frame.select(s.book);
                ref.select(s.book);
                break;
            case TTurnStep::Order:
                frame.order(s.book);
                ref.order(s.book);
                break;
            case TTurnStep::Turn:
                ++turn;
                waited += frame.unsettled() ? 1 : 0;
                QCoreApplication::processEvents();
                EXPECT_FALSE(frame.unsettled()) << "turn " << turn << ": the settle ran";
                EXPECT_EQ(frame.rows(), ref.rows()) << "turn " << turn;
                EXPECT_EQ(frame.selectedRow(), ref.selectedRow()) << "turn " << turn;
                break;
            }
        }
    }
    return waited;
}
