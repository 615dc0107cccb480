#include "QtDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace orbel::ui {

namespace {
const QString kFilter = QStringLiteral("Skyfold MAD Files ( .MAD) (*.MAD);;All files (*.*) (*)");
}

void QtDialogs::ShowMessage(const QString& text, MessageIcon icon) {
  QMessageBox box(parent_);
  box.setWindowTitle(QString::fromLatin1(kProgramTitle));
  // Messages break their lines with CR LF; Qt wants a plain line feed.
  box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  box.setIcon(icon == MessageIcon::Critical      ? QMessageBox::Critical
              : icon == MessageIcon::Exclamation ? QMessageBox::Warning
                                                 : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

QString QtDialogs::InputBox(const QString& prompt) {
  bool ok = false;
  QString text =
      QInputDialog::getText(parent_, QString::fromLatin1(kProgramTitle), prompt, QLineEdit::Normal, QString(), &ok);
  return ok ? text : QString();
}

QString QtDialogs::ChooseFile(FileDialogForm form, const QString& startFolder) {
  // A folder as the start directory opens the dialog there with no file name filled in.
  if (form == FileDialogForm::Save) return QFileDialog::getSaveFileName(parent_, QString(), startFolder, kFilter);
  return QFileDialog::getOpenFileName(parent_, QString(), startFolder, kFilter);
}

}  // namespace orbel::ui
