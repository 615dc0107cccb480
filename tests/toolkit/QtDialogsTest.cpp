// The program's real dialogs, answered by a timer as a user would.

#include "QtDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "TextBox.h"

namespace orbel::ui {
namespace {

// Runs `answer` on the modal dialog once it is up.
void WhenModal(std::function<void(QWidget*)> answer) {
  // The timer fires from the event loop, which the modal dialog runs while its call blocks.
  // WhenModal therefore has to come before the call that opens the dialog, and what `answer`
  // captures by reference must live until that call returns.
  QTimer::singleShot(0, [answer = std::move(answer)] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    answer(dialog);
  });
}

TEST(QtDialogsTest, MessagesAreShownAsPlainTextWithTheirLineBreaks) {
  QtDialogs dialogs;
  const QString text = QStringLiteral("Could not save \"/tmp/<b>bold</b>/a.MAD\": permission denied.\r\nExiting...");
  QString shown;
  Qt::TextFormat format = Qt::AutoText;
  WhenModal([&](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    // Copied out while the box is open, for the checks made after ShowMessage returns.
    shown = box->text();
    format = box->textFormat();
    EXPECT_EQ(box->windowTitle(), "Orbel");
    // Closes the box, which lets ShowMessage return.
    box->accept();
  });
  dialogs.ShowMessage(text, MessageIcon::Critical);
  // With Qt::AutoText the <b> in the path could be taken for markup and vanish from the message.
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, QStringLiteral("Could not save \"/tmp/<b>bold</b>/a.MAD\": permission denied.\nExiting..."));
}

TEST(QtDialogsTest, TheInputBoxTakesANameLongerThanQtsDefaultLimit) {
  QtDialogs dialogs;
  // QLineEdit holds 32767 characters by default, so 40000 would be cut unless the dialog raises
  // the limit.
  const QString longName(40000, QLatin1Char('n'));
  WhenModal([&](QWidget* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(longName);
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_EQ(dialogs.InputBox(QStringLiteral("Enter new name: ")), longName);
  WhenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_EQ(dialogs.InputBox(QStringLiteral("Enter new name: ")), QString()) << "Cancel gives the empty text";
}

TEST(TextBoxLengthTest, ATextBoxHoldsTextsOfAnyLengthAndKeepsThemOnEdits) {
  QLineEdit widget;
  TextBox box(&widget);
  const std::string name(70000, 'x');
  box.SetText(name);
  EXPECT_EQ(box.Text(), name);
  widget.show();
  widget.setFocus();
  // Puts the cursor behind the last character without selecting, so that the key adds to the text
  // instead of replacing it.
  widget.end(false);
  QTest::keyClick(&widget, Qt::Key_Y);
  EXPECT_EQ(box.Text(), name + "y") << "a keystroke does not cut the text";
}

}  // namespace
}  // namespace orbel::ui
