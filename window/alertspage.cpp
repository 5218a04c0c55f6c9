#include "alertspage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace brellion {
namespace {

enum EColumn { Number, URL, Kinds, Devices, Quiet, Rate, Columns };

const QStringList& DeviceChoices()
{
    static const QStringList choices{QStringLiteral("all"), QStringLiteral("known"), QStringLiteral("unknown"),
                                     QStringLiteral("watched")};
    return choices;
}

QString Cell(const QTableWidget& table, int row, int column)
{
    const QTableWidgetItem* item = table.item(row, column);
    return item != nullptr ? item->text().trimmed() : QString();
}

}  // namespace

TAlertsPage::TAlertsPage(const std::vector<TAlertChannelSettings>& channels, const QString& credentials,
                         QWidget* parent)
    : QWidget(parent),
      twChannels(new QTableWidget(0, Columns, this)),
      edAlertCredentials(new QLineEdit(credentials, this)),
      btnTestAlert(new QPushButton(tr("Send a test alert"), this)),
      lbTestAnswer(new QLabel(this))
{
    setObjectName("pgAlerts");
    twChannels->setObjectName("twChannels");
    edAlertCredentials->setObjectName("edAlertCredentials");
    btnTestAlert->setObjectName("btnTestAlert");
    lbTestAnswer->setObjectName("lbTestAnswer");
    twChannels->setHorizontalHeaderLabels(
        {tr("No."), tr("Address"), tr("Kinds"), tr("Devices"), tr("Quiet hours"), tr("Per minute")});
    twChannels->verticalHeader()->hide();
    twChannels->setSelectionBehavior(QAbstractItemView::SelectRows);
    twChannels->setSelectionMode(QAbstractItemView::SingleSelection);
    twChannels->horizontalHeader()->setSectionResizeMode(URL, QHeaderView::Stretch);
    twChannels->horizontalHeaderItem(URL)->setToolTip(
        tr("ntfy://, gotify://, mailto://, tgram://, matrix://, discord://, slack://, json:// or form://; "
           "an s after the scheme's name for TLS"));
    twChannels->horizontalHeaderItem(Kinds)->setToolTip(
        tr("Event kinds parted by commas, such as new_device, gateway_changed, conflict; empty for the default ones"));
    twChannels->horizontalHeaderItem(Quiet)->setToolTip(tr("Such as 22:00-07:00; only urgent kinds go out then"));
    for (const TAlertChannelSettings& channel : channels)
        AddRow(channel);

    auto* add = new QPushButton(tr("Add"), this);
    add->setObjectName("btnAddChannel");
    auto* remove = new QPushButton(tr("Remove"), this);
    remove->setObjectName("btnRemoveChannel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(btnTestAlert);

    auto* browse = new QPushButton(tr("Choose…"), this);
    browse->setObjectName("btnAlertCredentials");
    auto* file = new QHBoxLayout;
    file->addWidget(edAlertCredentials, 1);
    file->addWidget(browse);
    edAlertCredentials->setToolTip(
        tr("A file of lines N.token=… and N.password=…, mode 0600; no secret is ever kept in the settings"));
    auto* form = new QFormLayout;
    form->addRow(tr("Credentials file:"), file);

    lbTestAnswer->setTextFormat(Qt::PlainText);
    lbTestAnswer->setWordWrap(true);
    lbTestAnswer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* note = new QLabel(tr("Channels take effect at the next start; a test alert goes at once."), this);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(twChannels, 1);
    layout->addLayout(buttons);
    layout->addWidget(lbTestAnswer);
    layout->addLayout(form);
    layout->addWidget(note);

    connect(add, &QPushButton::clicked, this, &TAlertsPage::AddChannel);
    connect(remove, &QPushButton::clicked, this, &TAlertsPage::RemoveChannel);
    connect(browse, &QPushButton::clicked, this, &TAlertsPage::ChooseCredentials);
    connect(twChannels, &QTableWidget::itemSelectionChanged, this, &TAlertsPage::SelectionChanged);
    connect(btnTestAlert, &QPushButton::clicked, this, [this] {
        const int row = twChannels->currentRow();
        if (row >= 0)
            emit TestRequested(twChannels->item(row, Number)->data(Qt::UserRole).toInt());
    });
    SelectionChanged();
}

void TAlertsPage::AddRow(const TAlertChannelSettings& channel)
{
    const int row = twChannels->rowCount();
    twChannels->insertRow(row);
    auto* number = new QTableWidgetItem(QString::number(channel.Number));
    number->setFlags(number->flags() & ~Qt::ItemIsEditable);
    number->setData(Qt::UserRole, channel.Number);
    // The template has no column; it is kept as it was set.
    number->setData(Qt::UserRole + 1, channel.Template);
    twChannels->setItem(row, Number, number);
    twChannels->setItem(row, URL, new QTableWidgetItem(channel.URL));
    twChannels->setItem(row, Kinds, new QTableWidgetItem(channel.Kinds.join(QStringLiteral(", "))));
    auto* devices = new QComboBox(twChannels);
    devices->addItems(DeviceChoices());
    devices->setCurrentIndex(std::max<qsizetype>(0, DeviceChoices().indexOf(channel.Devices)));
    twChannels->setCellWidget(row, Devices, devices);
    twChannels->setItem(row, Quiet, new QTableWidgetItem(channel.Quiet));
    auto* rate = new QSpinBox(twChannels);
    rate->setRange(1, 6000);
    rate->setValue(channel.Rate);
    twChannels->setCellWidget(row, Rate, rate);
}

std::vector<TAlertChannelSettings> TAlertsPage::Channels() const
{
    std::vector<TAlertChannelSettings> channels;
    for (int row = 0; row < twChannels->rowCount(); ++row) {
        TAlertChannelSettings& channel = channels.emplace_back();
        channel.Number = twChannels->item(row, Number)->data(Qt::UserRole).toInt();
        channel.Template = twChannels->item(row, Number)->data(Qt::UserRole + 1).toString();
        channel.URL = Cell(*twChannels, row, URL);
        channel.Kinds =
            Cell(*twChannels, row, Kinds).split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
        channel.Devices = qobject_cast<QComboBox*>(twChannels->cellWidget(row, Devices))->currentText();
        channel.Quiet = Cell(*twChannels, row, Quiet);
        channel.Rate = qobject_cast<QSpinBox*>(twChannels->cellWidget(row, Rate))->value();
    }
    return channels;
}

QString TAlertsPage::Credentials() const
{
    return edAlertCredentials->text().trimmed();
}

void TAlertsPage::ShowAnswer(const QString& text, bool busy)
{
    busy_ = busy;
    lbTestAnswer->setText(text);
    SelectionChanged();
}

void TAlertsPage::AddChannel()
{
    // A new channel takes the next number, so that the others keep theirs and their secrets.
    int next = 1;
    for (const TAlertChannelSettings& channel : Channels())
        next = std::max(next, channel.Number + 1);
    TAlertChannelSettings channel;
    channel.Number = next;
    AddRow(channel);
    twChannels->setCurrentCell(twChannels->rowCount() - 1, URL);
    twChannels->editItem(twChannels->item(twChannels->rowCount() - 1, URL));
}

void TAlertsPage::RemoveChannel()
{
    if (const int row = twChannels->currentRow(); row >= 0)
        twChannels->removeRow(row);
}

void TAlertsPage::ChooseCredentials()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Alerts' credentials file"), Credentials());
    if (!file.isEmpty())
        edAlertCredentials->setText(file);
}

void TAlertsPage::SelectionChanged()
{
    btnTestAlert->setEnabled(!busy_ && twChannels->currentRow() >= 0);
}

}  // namespace brellion
