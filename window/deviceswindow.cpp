#include "deviceswindow.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QVBoxLayout>
#include <ctime>

#include "appsettings.h"
#include "devicetablemodel.h"
#include "macaddress.h"
#include "namedialog.h"
#include "showinfront.h"
#include "presencestrip.h"
#include "presencetext.h"
#include "watch.h"

namespace brellion {

namespace {

// The away times offered: -1 for the default, 0 for never.
constexpr int AwayChoices[] = {-1, 15, 60, 240, 1440, 0};

TUnixTime UnixNow()
{
    return static_cast<TUnixTime>(std::time(nullptr));
}

}  // namespace

TDevicesWindow::TDevicesWindow(TWatch& watch, QWidget* parent)
    : QWidget(parent, Qt::Window),
      watch_(watch),
      model_(new TDeviceTableModel(watch, this)),
      edFilter(new QLineEdit(this)),
      tvDevices(new QTableView(this)),
      strip_(new TPresenceStrip(this)),
      pmDevices(new QMenu(this)),
      miName(new QAction(tr("Name…"), pmDevices)),
      miTell(new QAction(tr("Tell me when it leaves or comes back"), pmDevices)),
      pmAway(new QMenu(tr("Away time"), pmDevices))
{
    setObjectName("DevicesWindow");
    setWindowTitle(tr("Devices"));
    edFilter->setObjectName("edFilter");
    edFilter->setPlaceholderText(tr("Filter"));
    edFilter->setAccessibleName(tr("Filter"));
    edFilter->setClearButtonEnabled(true);
    tvDevices->setObjectName("tvDevices");
    tvDevices->setAccessibleName(tr("Devices"));
    tvDevices->setModel(model_);
    tvDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    tvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvDevices->setSortingEnabled(true);
    tvDevices->setWordWrap(false);
    tvDevices->setContextMenuPolicy(Qt::CustomContextMenu);
    // Fixed row heights, so a table of many thousands of rows never measures them.
    tvDevices->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tvDevices->verticalHeader()->hide();
    tvDevices->horizontalHeader()->setStretchLastSection(true);
    strip_->setObjectName("strip");

    miName->setObjectName("miName");
    miName->setShortcut(Qt::Key_F2);
    miName->setShortcutContext(Qt::WidgetShortcut);
    tvDevices->addAction(miName);
    miTell->setObjectName("miTell");
    miTell->setCheckable(true);
    pmAway->setObjectName("pmAway");
    auto* awayGroup = new QActionGroup(pmAway);
    for (const int minutes : AwayChoices) {
        QAction* choice = pmAway->addAction(
            AwayText(minutes < 0 ? std::nullopt : std::optional<int>(minutes), watch_.Presence().DefaultAway()));
        choice->setCheckable(true);
        choice->setData(minutes);
        awayGroup->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, minutes] { SetAway(minutes); });
    }
    pmDevices->addAction(miName);
    pmDevices->addAction(miTell);
    pmDevices->addMenu(pmAway);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edFilter);
    layout->addWidget(tvDevices, 1);
    layout->addWidget(strip_);

    connect(edFilter, &QLineEdit::textChanged, model_, &TDeviceTableModel::SetFilter);
    connect(tvDevices, &QAbstractItemView::doubleClicked, this, &TDevicesWindow::OpenNameDialogOfSelected);
    connect(tvDevices, &QWidget::customContextMenuRequested, this, &TDevicesWindow::OpenMenu);
    connect(miName, &QAction::triggered, this, &TDevicesWindow::OpenNameDialogOfSelected);
    connect(miTell, &QAction::triggered, this, &TDevicesWindow::SetTell);
    connect(model_, &QAbstractItemModel::modelReset, this, &TDevicesWindow::ShowPresence);
    connect(tvDevices->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TDevicesWindow::ShowPresence);
    connect(&watch_, &TWatch::Checked, this, [this](const TCheckReport& report) {
        if (report.Added() || report.Sorted)
            model_->Refill();
    });
    connect(&watch_, &TWatch::IPv6Changed, this, [this](bool newDevices) {
        if (newDevices)
            model_->Refill();
        else
            model_->Refresh();
    });
    connect(&watch_, &TWatch::CheckFinished, model_, &TDeviceTableModel::Refresh);
    connect(&watch_, &TWatch::CheckFinished, this, &TDevicesWindow::ShowPresence);
    connect(&watch_, &TWatch::PresenceChanged, model_, &TDeviceTableModel::Refresh);
    connect(&watch_, &TWatch::NamesChanged, model_, &TDeviceTableModel::Refresh);
    connect(&watch_, &TWatch::MakersLoaded, model_, &TDeviceTableModel::Refresh);

    QSettings settings = AppSettings();
    if (!restoreGeometry(settings.value("devices/geometry").toByteArray()))
        resize(820, 520);
    const bool restored = tvDevices->horizontalHeader()->restoreState(settings.value("devices/header").toByteArray());
    if (!restored)
        tvDevices->sortByColumn(TDeviceTableModel::StateColumn, Qt::AscendingOrder);
    else
        model_->sort(tvDevices->horizontalHeader()->sortIndicatorSection(),
                     tvDevices->horizontalHeader()->sortIndicatorOrder());
    model_->Refill();
    // Qt measures only the first rows of a long table, so this stays quick.
    if (!restored)
        tvDevices->resizeColumnsToContents();
    tvDevices->setFocus();
}

TDevicesWindow::~TDevicesWindow() = default;

void TDevicesWindow::BringToFront()
{
    ShowInFront(*this);
}

void TDevicesWindow::hideEvent(QHideEvent* event)
{
    SaveLayout();
    QWidget::hideEvent(event);
}

void TDevicesWindow::SaveLayout() const
{
    QSettings settings = AppSettings();
    settings.setValue("devices/geometry", saveGeometry());
    settings.setValue("devices/header", tvDevices->horizontalHeader()->saveState());
}

std::uint64_t TDevicesWindow::Selected() const
{
    const QModelIndex current = tvDevices->currentIndex();
    return current.isValid() ? model_->MAC(current.row()) : 0;
}

void TDevicesWindow::ShowPresence()
{
    const std::uint64_t mac = Selected();
    if (mac == 0) {
        strip_->Clear();
        return;
    }
    const TUnixTime now = UnixNow();
    strip_->SetIntervals(watch_.PresenceIntervals(mac, now - TPresenceStrip::Days * 86400), now);
}

void TDevicesWindow::OpenMenu(const QPoint& position)
{
    const std::uint64_t mac = Selected();
    if (mac == 0)
        return;
    const TPresence& presence = watch_.Presence();
    miTell->setChecked(presence.TellPresence(mac));
    const int away = presence.AwayMinutes(mac).value_or(-1);
    for (QAction* choice : pmAway->actions())
        choice->setChecked(choice->data().toInt() == away);
    pmDevices->popup(tvDevices->viewport()->mapToGlobal(position));
}

void TDevicesWindow::SetTell(bool tell)
{
    const std::uint64_t mac = Selected();
    if (mac == 0)
        return;
    try {
        watch_.SetPresenceWish(mac, watch_.Presence().AwayMinutes(mac), tell);
    } catch (const std::exception& error) {
        QMessageBox::critical(this, windowTitle(), QString::fromLocal8Bit(error.what()));
    }
}

void TDevicesWindow::SetAway(int minutes)
{
    const std::uint64_t mac = Selected();
    if (mac == 0)
        return;
    try {
        watch_.SetPresenceWish(mac, minutes < 0 ? std::nullopt : std::optional<int>(minutes),
                               watch_.Presence().TellPresence(mac));
    } catch (const std::exception& error) {
        QMessageBox::critical(this, windowTitle(), QString::fromLocal8Bit(error.what()));
    }
}

void TDevicesWindow::OpenNameDialogOfSelected()
{
    if (const std::uint64_t mac = Selected(); mac != 0)
        OpenNameDialog(watch_, FormatMAC(mac), this);
}

}  // namespace brellion
