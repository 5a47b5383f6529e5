#pragma once
// Small modal prompts for one value: a line of text, a colour or one item
// of a list. Like
// MessageDialog, every such prompt goes through these routines so that tests
// answer them with a ScriptedInputAnswerer and never wait on a modal window.
#include "platform/Colour.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

struct InputRequest {
    QString caption;
    QString prompt;
    QString value; // the text offered, or the colour offered as decimal text
    bool colour = false;
    QStringList items; // a choice: the items offered (value: the one preselected)
};

// Asks for a line of text; true and `value` replaced on OK, false on Cancel.
bool InputQuery(const QString &caption, const QString &prompt, QString &value);
// The same, where Enter in the edit moves the focus to the next control
// instead of closing the prompt.
bool InputQueryEnterMoves(const QString &caption, const QString &prompt, QString &value);
// Asks for a colour starting from `colour`; true and the colour on OK.
bool PromptColour(const QString &caption, TColor &colour);

// Asks for one of `items`, starting at `index`; true and `index` set on OK.
// A scripted answer names the item by its text.
bool InputChoice(const QString &caption, const QString &prompt, const QStringList &items, int &index);

// Test answerer: installed for its lifetime, records every prompt and answers
// with the scripted values in order (nullopt = Cancel); when the script runs
// out it cancels.
class ScriptedInputAnswerer {
public:
    explicit ScriptedInputAnswerer(std::initializer_list<std::optional<QString>> answers = {});
    ~ScriptedInputAnswerer();
    ScriptedInputAnswerer(const ScriptedInputAnswerer &) = delete;
    ScriptedInputAnswerer &operator=(const ScriptedInputAnswerer &) = delete;

    void push(const std::optional<QString> &answer) { answers_.push_back({answer.has_value(), answer.value_or(QString())}); }
    const QList<InputRequest> &requests() const { return requests_; }

private:
    friend bool AnswerInput(const InputRequest &, QString &);
    std::deque<std::pair<bool, QString>> answers_; // false: Cancel
    QList<InputRequest> requests_;
    ScriptedInputAnswerer *previous_ = nullptr;
};
