#pragma once
// Drives an open preferences dialog with the mouse and keyboard: the helpers
// both preferences test fixtures share.
#include "screens/preferences/TFPreferences.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class PrefsDialogDriver {
public:
    // Creates, fills and shows the dialog, waiting until it is active.
    TFPreferences &Open()
    {
        dialog = std::make_unique<TFPreferences>();
        dialog->FormShow();
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }
    // Chooses a category by clicking its entry in the list.
    void ShowPage(int page)
    {
        QListWidget *list = dialog->ListBox1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(page)).center());
        ASSERT_EQ(dialog->PageControl1->currentIndex(), page);
    }
    template <class T> T *Find(const QString &name)
    {
        T *w = dialog->findChild<T *>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    void Click(const QString &button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    void Ok() { QTest::mouseClick(dialog->OkButton, Qt::LeftButton); }
    // Replaces a line edit's text by typing; `leave` tabs out of it.
    void TypeInto(QLineEdit *f, const QString &text, bool leave = false)
    {
        f->setFocus();
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Delete);
        QTest::keyClicks(f, text);
        if (leave)
            QTest::keyClick(f, Qt::Key_Tab);
    }

    std::unique_ptr<TFPreferences> dialog;
};
