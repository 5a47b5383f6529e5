// The shared field handling of dialogs on a small test dialog: field exits on
// Tab and click, none towards Cancel or when another window takes the focus,
// OK applying the focused box, a refused box getting the focus back, Enter
// moving on, or pressing OK from a box named for it.
#include "screens/common/TDialogFields.h"

#include "GuiWait.h"
#include "Readability.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

class FieldsDialog : public QDialog {
public:
    FieldsDialog()
    {
        auto *layout = new QVBoxLayout(this);
        for (QLineEdit **e : {&a, &b, &c}) {
            *e = new QLineEdit(this);
            layout->addWidget(*e);
        }
        ok = new QPushButton(QStringLiteral("&Ok"), this);
        cancel = new QPushButton(QStringLiteral("&Cancel"), this);
        ok->setDefault(true);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        fields = new TDialogFields(this);
        fields->setCancelButton(cancel);
        fields->setExit(a, [this] {
            exits << QStringLiteral("a");
            return !refuseA;
        });
        fields->setExit(b, [this] {
            exits << QStringLiteral("b");
            return true;
        });
        connect(ok, &QPushButton::clicked, this, [this] {
            if (fields->applyFocused())
                accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    QLineEdit *a = nullptr, *b = nullptr, *c = nullptr;
    QPushButton *ok = nullptr, *cancel = nullptr;
    TDialogFields *fields = nullptr;
    QStringList exits;
    bool refuseA = false;
};

// Every shown window of these tests passes through here.
void CheckShownWindow(QWidget *w)
{
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->size().isEmpty());
    ExpectReadable(w, QStringLiteral("dialog-fields"));
}

class DialogFieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg = std::make_unique<FieldsDialog>();
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        ASSERT_NO_FATAL_FAILURE(CheckShownWindow(dlg.get()));
        dlg->a->setFocus();
        ASSERT_TRUE(WaitFor([&] { return dlg->a->hasFocus(); }));
        dlg->exits.clear();
    }

    std::unique_ptr<FieldsDialog> dlg;
};

TEST_F(DialogFieldsTest, ExitRunsOnTabAndOnClickButNotTowardsCancel)
{
    QTest::keyClick(dlg->a, Qt::Key_Tab);
    EXPECT_TRUE(dlg->b->hasFocus());
    EXPECT_EQ(dlg->exits, QStringList{"a"});

    QTest::mouseClick(dlg->c, Qt::LeftButton);
    EXPECT_TRUE(dlg->c->hasFocus());
    EXPECT_EQ(dlg->exits, (QStringList{"a", "b"}));

    // c has no exit; a towards Cancel runs none.
    dlg->a->setFocus();
    dlg->exits.clear();
    dlg->cancel->setFocus();
    EXPECT_TRUE(dlg->exits.isEmpty());

    // Switched off while the dialog rearranges its fields.
    dlg->a->setFocus();
    dlg->fields->setEnabled(false);
    QTest::keyClick(dlg->a, Qt::Key_Tab);
    EXPECT_TRUE(dlg->exits.isEmpty());
}

TEST_F(DialogFieldsTest, AnotherWindowTakingTheFocusIsNoExit)
{
    // A message box or a pop-up is another window: neither leaving for it nor
    // coming back from it runs the exit.
    QWidget other;
    auto *otherEdit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    otherEdit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return otherEdit->hasFocus(); }));
    other.close();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    ASSERT_TRUE(WaitFor([&] { return dlg->a->hasFocus(); }));
    EXPECT_TRUE(dlg->exits.isEmpty());

    QTest::keyClick(dlg->a, Qt::Key_Tab);
    EXPECT_EQ(dlg->exits, QStringList{"a"});
}

TEST_F(DialogFieldsTest, EnterMovesOnAndNeverConfirms)
{
    QTest::keyClick(dlg->a, Qt::Key_Return);
    EXPECT_TRUE(dlg->b->hasFocus());
    QTest::keyClick(dlg->b, Qt::Key_Enter);
    EXPECT_TRUE(dlg->c->hasFocus());
    EXPECT_EQ(dlg->exits, (QStringList{"a", "b"}));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

// A box named for it (the last before OK) presses OK on Enter: OK's own
// path, the box's exit first; a refusal there keeps the dialog open. The
// other boxes still move on.
TEST_F(DialogFieldsTest, EnterInTheBoxNamedForItPressesOk)
{
    dlg->fields->pressOnEnter(dlg->b, dlg->ok);
    QTest::keyClick(dlg->a, Qt::Key_Return);
    ASSERT_TRUE(dlg->b->hasFocus());
    EXPECT_TRUE(dlg->isVisible());
    QTest::keyClick(dlg->b, Qt::Key_Return);
    EXPECT_EQ(dlg->exits, (QStringList{"a", "b"}));
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);

    // A box whose exit refuses keeps the dialog open.
    dlg->setResult(QDialog::Rejected);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    dlg->refuseA = true;
    dlg->fields->pressOnEnter(dlg->a, dlg->ok);
    dlg->a->setFocus();
    dlg->exits.clear();
    QTest::keyClick(dlg->a, Qt::Key_Enter);
    EXPECT_EQ(dlg->exits, QStringList{"a"});
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->a->hasFocus());
}

TEST_F(DialogFieldsTest, RefusedBoxGetsTheFocusBackWithoutTheNextBoxExiting)
{
    dlg->refuseA = true;
    QTest::keyClick(dlg->a, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return dlg->a->hasFocus(); }));
    QTest::qWait(20);
    EXPECT_TRUE(dlg->a->hasFocus());
    // b had the focus for a moment; going back is no exit of b.
    EXPECT_EQ(dlg->exits, QStringList{"a"});
}

TEST_F(DialogFieldsTest, OkAppliesTheFocusedBoxFirst)
{
    // A click on OK that does not move the focus (a default button, a shortcut).
    dlg->refuseA = true;
    dlg->ok->click();
    EXPECT_EQ(dlg->exits, QStringList{"a"});
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->a->hasFocus());

    // A mouse click on OK moves the focus and runs the exit; a refusal keeps
    // the dialog open and the exit runs once.
    dlg->exits.clear();
    QTest::mouseClick(dlg->ok, Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_TRUE(WaitFor([&] { return dlg->a->hasFocus(); }));
    EXPECT_EQ(dlg->exits, QStringList{"a"});

    dlg->refuseA = false;
    dlg->exits.clear();
    dlg->ok->click();
    EXPECT_EQ(dlg->exits, QStringList{"a"});
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

} // namespace
