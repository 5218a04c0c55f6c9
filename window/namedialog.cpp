#include "namedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QValidator>

#include "chosenname.h"
#include "kindtext.h"
#include "macaddress.h"
#include "qttext.h"
#include "watch.h"

namespace brellion {
namespace {

qsizetype Characters(const QString& text)
{
    // Counts code points: a letter followed by U+1F600 is three UTF-16 units in the QString but
    // two characters here.
    return text.toUcs4().size();
}

// Refuses an edit that would make the name longer than the characters a name may have, as typed
// or pasted; QLineEdit's own limit counts UTF-16 units, which lets too many in or too few.
class TNameLengthValidator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        return Characters(input) <= static_cast<qsizetype>(MaxNameCharacters) ? Acceptable : Invalid;
    }
};

// Why the name as typed cannot be kept, or empty; the same rules the names store keeps, told in
// the user's language.
QString NameProblem(const QString& name)
{
    // The validator holds back edits only. A suggested name is put in by the constructor before
    // the validator is set, so its length is first checked here.
    if (const qsizetype characters = Characters(name); characters > static_cast<qsizetype>(MaxNameCharacters))
        return TNameDialog::tr("the name has %1 characters, more than %2").arg(characters).arg(MaxNameCharacters);
    // Rejects 0x00 to 0x1f and 0x7f to 0x9f. A tab inside the name, 0x09, is padded to four hex
    // digits and told as U+0009.
    for (const char32_t code : name.toUcs4())
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
            return TNameDialog::tr("the name holds the control character %1")
                .arg(QStringLiteral("U+%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0')).toUpper());
    return {};
}

}  // namespace

TNameDialog::TNameDialog(const QString& mac, const TDeviceName& device, const QString& shownName, bool tellPresence,
                         const TRecognition& recognised, EKind chosenKind, TSave save, QWidget* parent)
    : QDialog(parent),
      save_(std::move(save)),
      edName(new QLineEdit(shownName, this)),
      edNote(new QPlainTextEdit(FromUTF8(device.Note), this)),
      cbKnown(new QCheckBox(tr("Known device: never reported as new"), this)),
      cbTell(new QCheckBox(tr("Tell me when it leaves or comes back"), this)),
      cbKind(new QComboBox(this)),
      lbProblem(new QLabel(this))
{
    setWindowTitle(tr("Name %1").arg(mac));
    edName->setObjectName("edName");
    edName->setValidator(new TNameLengthValidator(edName));
    if (device.Name.empty())
        edName->selectAll();
    edNote->setObjectName("edNote");
    edNote->setTabChangesFocus(true);
    cbKnown->setObjectName("cbKnown");
    cbKnown->setChecked(device.Known);
    cbTell->setObjectName("cbTell");
    cbTell->setChecked(tellPresence);
    cbKind->setObjectName("cbKind");
    cbKind->addItem(AutomaticKindText(recognised), static_cast<int>(EKind::Unknown));
    for (int kind = 1; kind < KindCount; ++kind)
        cbKind->addItem(KindText(static_cast<EKind>(kind)), kind);
    cbKind->setCurrentIndex(cbKind->findData(static_cast<int>(chosenKind)));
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
    fields->addRow(tr("&Kind"), cbKind);
    fields->addRow(QString(), cbKnown);
    fields->addRow(QString(), cbTell);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(lbProblem);
    layout->addWidget(buttons);
    resize(360, 240);
}

TDeviceName TNameDialog::Entry() const
{
    // Only the name loses its outer white space, so a name of blanks becomes empty; the note is
    // kept as typed.
    return {edName->text().trimmed().toStdString(), edNote->toPlainText().toStdString(), cbKnown->isChecked()};
}

bool TNameDialog::TellPresence() const
{
    return cbTell->isChecked();
}

EKind TNameDialog::ChosenKind() const
{
    return static_cast<EKind>(cbKind->currentData().toInt());
}

void TNameDialog::accept()
{
    if (const QString problem = NameProblem(edName->text().trimmed()); !problem.isEmpty()) {
        lbProblem->setText(problem);
        lbProblem->show();
        return;
    }
    try {
        save_(Entry(), TellPresence(), ChosenKind());
    } catch (const std::exception& error) {
        lbProblem->setText(QString::fromUtf8(error.what()));
        lbProblem->show();
        return;
    }
    QDialog::accept();
}

}  // namespace brellion

namespace brellion {

void OpenNameDialog(TWatch& watch, const std::string& mac, QWidget* parent)
{
    const std::optional<std::uint64_t> bits = ParseMAC(mac);
    if (!bits)
        return;
    const TDeviceName* device = watch.Names().Find(*bits);
    auto* dialog = new TNameDialog(
        FromShortText(mac), device != nullptr ? *device : TDeviceName(),
        FromUTF8(ChosenName(&watch.Names(), &watch.AutoNames(), *bits).Name), watch.Presence().TellPresence(*bits),
        watch.Recognised(*bits), watch.ChosenKind(*bits),
        [&watch, mac, bits](const TDeviceName& entry, bool tell, EKind kind) {
            watch.SetDeviceName(mac, entry);
            if (tell != watch.Presence().TellPresence(*bits))
                watch.SetPresenceWish(*bits, watch.Presence().AwayMinutes(*bits), tell);
            if (kind != watch.ChosenKind(*bits))
                watch.SetChosenKind(*bits, kind);
        },
        parent);
    dialog->setObjectName("NameDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

}  // namespace brellion
