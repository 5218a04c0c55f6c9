#include "namedialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "qttext.h"

namespace brellion {

TNameDialog::TNameDialog(const QString& mac, const TDeviceName& device, TSave save, QWidget* parent)
    : QDialog(parent),
      save_(std::move(save)),
      edName(new QLineEdit(FromUTF8(device.Name), this)),
      edNote(new QPlainTextEdit(FromUTF8(device.Note), this)),
      cbKnown(new QCheckBox(tr("Known device: never reported as new"), this)),
      lbProblem(new QLabel(this))
{
    setWindowTitle(tr("Name %1").arg(mac));
    edName->setObjectName("edName");
    edNote->setObjectName("edNote");
    edNote->setTabChangesFocus(true);
    cbKnown->setObjectName("cbKnown");
    cbKnown->setChecked(device.Known);
    lbProblem->setObjectName("lbProblem");
    lbProblem->setTextFormat(Qt::PlainText);
    lbProblem->setWordWrap(true);
    QPalette palette = lbProblem->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    lbProblem->setPalette(palette);
    lbProblem->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    connect(buttons, &QDialogButtonBox::accepted, this, &TNameDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TNameDialog::reject);

    auto* fields = new QFormLayout;
    auto* address = new QLabel(mac, this);
    address->setTextFormat(Qt::PlainText);
    fields->addRow(tr("Address"), address);
    fields->addRow(tr("&Name"), edName);
    fields->addRow(tr("N&ote"), edNote);
    fields->addRow(QString(), cbKnown);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(lbProblem);
    layout->addWidget(buttons);
    resize(360, 240);
}

TDeviceName TNameDialog::Entry() const
{
    return {edName->text().trimmed().toStdString(), edNote->toPlainText().toStdString(), cbKnown->isChecked()};
}

void TNameDialog::accept()
{
    try {
        save_(Entry());
    } catch (const std::exception& error) {
        lbProblem->setText(QString::fromUtf8(error.what()));
        lbProblem->show();
        return;
    }
    QDialog::accept();
}

}  // namespace brellion
