// The Devices window's own actions on the selected devices: copying, marking as known, forgetting,
// waking and opening; and the learning period's status line.
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <ctime>

#include "deviceswindow.h"
#include "devicetablemodel.h"
#include "macaddress.h"
#include "wakeonlan.h"
#include "watch.h"

namespace brellion {

bool TDevicesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tvDevices && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        CopySelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TDevicesWindow::CopyCell(int column)
{
    const QModelIndex current = tvDevices->currentIndex();
    if (current.isValid())
        QGuiApplication::clipboard()->setText(model_->index(current.row(), column).data().toString());
}

void TDevicesWindow::CopySelection()
{
    QModelIndexList cells = tvDevices->selectionModel()->selectedIndexes();
    if (cells.isEmpty())
        return;
    const QHeaderView* header = tvDevices->horizontalHeader();
    std::ranges::sort(cells, [header](const QModelIndex& a, const QModelIndex& b) {
        return std::pair(a.row(), header->visualIndex(a.column())) <
               std::pair(b.row(), header->visualIndex(b.column()));
    });
    QString text;
    int row = cells.front().row();
    bool first = true;
    for (const QModelIndex& cell : std::as_const(cells)) {
        if (header->isSectionHidden(cell.column()))
            continue;
        if (cell.row() != row) {
            text += u'\n';
            row = cell.row();
            first = true;
        }
        if (!first)
            text += u'\t';
        text += cell.data().toString();
        first = false;
    }
    QGuiApplication::clipboard()->setText(text);
}

QString TDevicesWindow::SelectedIP() const
{
    const QModelIndex current = tvDevices->currentIndex();
    return current.isValid() ? model_->index(current.row(), TDeviceTableModel::IPColumn).data().toString() : QString();
}

void TDevicesWindow::ForgetSelected()
{
    const std::uint64_t mac = Selected();
    if (mac == 0)
        return;
    const QString address = QString::fromStdString(FormatMAC(mac));
    auto* box = new QMessageBox(
        QMessageBox::Question, tr("Forget device"),
        tr("Forget %1? Its name, note, presence, IPv6 addresses and events leave the device store, and it leaves "
           "this list until it is seen again. The IP history keeps its entries.")
            .arg(address),
        QMessageBox::Yes | QMessageBox::Cancel, this);
    box->setObjectName("ForgetBox");
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, mac](int result) {
        if (result != QMessageBox::Yes)
            return;
        try {
            watch_.Forget(mac);
        } catch (const std::exception& error) {
            ShowError(QString::fromLocal8Bit(error.what()));
        }
    });
    box->open();
}

void TDevicesWindow::WakeSelected()
{
    const std::uint64_t mac = Selected();
    if (mac == 0)
        return;
    // A device whose IPv4 is unknown is woken on every network the limited broadcast reaches.
    const QString ip = SelectedIP();
    const QHostAddress to = ip.isEmpty() ? QHostAddress(QHostAddress::Broadcast) : SegmentBroadcast(QHostAddress(ip));
    if (const QString problem = SendWake(mac, to); !problem.isEmpty())
        ShowError(problem);
}

void TDevicesWindow::OpenSelectedInBrowser()
{
    if (const QString ip = SelectedIP(); !ip.isEmpty())
        QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + ip + u'/'));
}

std::vector<std::uint64_t> TDevicesWindow::Listed() const
{
    std::vector<std::uint64_t> macs;
    for (int row = 0; row < model_->rowCount(); ++row)
        macs.push_back(model_->MAC(row));
    return macs;
}

void TDevicesWindow::SetKnown(const std::vector<std::uint64_t>& macs, bool known)
{
    try {
        watch_.SetKnown(macs, known);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
}

void TDevicesWindow::ShowLearning()
{
    const auto now = static_cast<TUnixTime>(std::time(nullptr));
    const auto& learning = watch_.Learning();
    if (!learning || !watch_.LearningAt(now)) {
        lbStatus->clear();
        lbStatus->hide();
        return;
    }
    const auto count = static_cast<int>(watch_.DeviceCount());
    // English has no plural forms without a translation of its own.
    lbStatus->setText(count == 1 ? tr("Learning this network: %n device so far", nullptr, count)
                                 : tr("Learning this network: %n devices so far", nullptr, count));
    lbStatus->show();
    const TUnixTime end = learning->Start + static_cast<TUnixTime>(DiscoveryDays * 86400 + 0.5);
    tmLearning->start(static_cast<int>(std::clamp<TUnixTime>(end - now, 0, 3600) * 1000 + 1000));
}

}  // namespace brellion
