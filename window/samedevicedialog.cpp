/*
 * Builds a filterable list of devices and hands back the address of the selected one. The
 * constructor fills a standard item model from the choices and puts a filter proxy between it and
 * the view, so typing hides rows without touching the items. Each item carries its address as a
 * number, which Chosen reads from the selection. The OK button follows the selection through
 * EnableOK.
 */
#include "samedevicedialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "macaddress.h"

namespace brellion {
namespace {

// The item data role that holds the address as a number, so that Chosen need not parse it back
// from the shown text.
constexpr int MACRole = Qt::UserRole + 1;

}  // namespace

TSameDeviceDialog::TSameDeviceDialog(const QString& mac, const std::vector<TChoice>& choices, QWidget* parent)
    : QDialog(parent),
      edFilter(new QLineEdit(this)),
      lvDevices(new QListView(this)),
      devices_(new QStandardItemModel(this)),
      shown_(new QSortFilterProxyModel(this))
{
    setWindowTitle(tr("Same device as…"));
    auto* question = new QLabel(tr("%1 is the same device as:").arg(mac), this);
    // Keeps the label from reading its text as rich text.
    question->setTextFormat(Qt::PlainText);
    edFilter->setObjectName("edFilter");
    edFilter->setPlaceholderText(tr("Filter"));
    edFilter->setAccessibleName(tr("Filter"));
    edFilter->setClearButtonEnabled(true);
    for (const TChoice& choice : choices) {
        const QString address = QString::fromStdString(FormatMAC(choice.MAC));
        auto* item = new QStandardItem(choice.Name.isEmpty() ? address : address + QStringLiteral("  ") + choice.Name);
        item->setData(QVariant::fromValue<quint64>(choice.MAC), MACRole);
        item->setEditable(false);
        if (choice.SameName) {
            // Only the weight is set on this font; the view's fixed-width family still applies
            // when the row is drawn.
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setToolTip(tr("Gave the same name"));
        }
        devices_->appendRow(item);
    }
    shown_->setSourceModel(devices_);
    shown_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    lvDevices->setObjectName("lvDevices");
    lvDevices->setAccessibleName(tr("Devices"));
    lvDevices->setModel(shown_);
    // With a fixed-width font the names after the addresses line up.
    lvDevices->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lvDevices->setUniformItemSizes(true);
    lvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    question->setBuddy(lvDevices);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    btnOK = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSameDeviceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSameDeviceDialog::reject);
    connect(edFilter, &QLineEdit::textChanged, this, &TSameDeviceDialog::Filter);
    // The view gets its selection model from setModel, so this connection must come after it. It
    // also needs btnOK to be set, as EnableOK uses it.
    connect(lvDevices->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TSameDeviceDialog::EnableOK);
    connect(lvDevices, &QAbstractItemView::doubleClicked, this, &TSameDeviceDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addWidget(edFilter);
    layout->addWidget(lvDevices, 1);
    layout->addWidget(buttons);
    // Only the first choice is looked at, so a row with the same name is preselected only when the
    // caller lists it first. Otherwise nothing is selected and the user must pick.
    if (!choices.empty() && choices.front().SameName)
        lvDevices->setCurrentIndex(shown_->index(0, 0));
    // Without a preselected row no selection signal has come, and OK would stay enabled.
    EnableOK();
    lvDevices->setFocus();
    resize(420, 360);
}

std::optional<std::uint64_t> TSameDeviceDialog::Chosen() const
{
    const QModelIndexList selected = lvDevices->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    // The proxy passes data roles on to the source model, so its index need not be mapped first.
    return selected.front().data(MACRole).value<quint64>();
}

void TSameDeviceDialog::Filter(const QString& text)
{
    // The text is matched literally, not as a pattern, and spaces around it are dropped; an empty
    // filter shows every device.
    shown_->setFilterFixedString(text.trimmed());
    // The first device that matches is taken when the chosen one is filtered away.
    if (!lvDevices->selectionModel()->hasSelection() && shown_->rowCount() > 0)
        lvDevices->setCurrentIndex(shown_->index(0, 0));
    EnableOK();
}

void TSameDeviceDialog::EnableOK()
{
    btnOK->setEnabled(lvDevices->selectionModel()->hasSelection());
}

}  // namespace brellion
