/*
 * Builds one line edit per form field and copies the texts back into the caller's form on OK,
 * where the form's own check decides whether the dialog closes. One index links a field's
 * description, text, edit and error position.
 */
#include "uRinexDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "uTexts.h"

TRinexHeaderDialog::TRinexHeaderDialog(TRinexHeaderForm& Form, QWidget* Parent)
    : QDialog(Parent), Form_(Form) {
  setWindowTitle(QString::fromUtf8(RinexHeaderTitle));
  auto* Layout = new QVBoxLayout(this);
  auto* Rows = new QFormLayout;
  Layout->addLayout(Rows);
  for (std::size_t I = 0; I < RinexFormFieldCount; ++I) {
    const TRinexFormFieldInfo& Info = RinexFormFields()[I];
    auto* Edit = new QLineEdit(QString::fromUtf8(Form.Texts[I]), this);
    Edit->setPlaceholderText(QString::fromUtf8(Info.Hint));
    Edit->setAccessibleName(QString::fromUtf8(Info.Label));
    // Wide enough for the longest value, the marker's 60 characters, without scrolling much.
    Edit->setMinimumWidth(Edit->fontMetrics().averageCharWidth() * 40);
    Rows->addRow(QString::fromUtf8(Info.Label), Edit);
    Fields_[I] = Edit;
  }
  Message_ = new QLabel(this);
  Message_->setWordWrap(true);
  // A hidden label takes no room in the layout until a refused OK shows it.
  Message_->hide();
  Layout->addWidget(Message_);
  Buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons_, &QDialogButtonBox::accepted, this, &TRinexHeaderDialog::accept);
  connect(Buttons_, &QDialogButtonBox::rejected, this, &TRinexHeaderDialog::reject);
  Layout->addWidget(Buttons_);
  Fields_[0]->setFocus();
}

void TRinexHeaderDialog::accept() {
  // Check() reads the form, not the edits, so the texts go in first; they stay there even if
  // Cancel follows a refusal.
  for (std::size_t I = 0; I < RinexFormFieldCount; ++I)
    Form_.Texts[I] = Fields_[I]->text().toStdString();
  if (Form_.Check()) {
    // Qualified, since a plain accept() would call this override again.
    QDialog::accept();
    return;
  }
  Message_->setText(QString::fromStdString(Form_.Why));
  Message_->show();
  // An index at or past the count selects no field, leaving just the message.
  if (Form_.BadField < RinexFormFieldCount) {
    Fields_[Form_.BadField]->setFocus();
    Fields_[Form_.BadField]->selectAll();
  }
}
