#include "deviceswindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "centraldevices.h"
#include "devicelisting.h"
#include "devicepage.h"
#include "devicereading.h"
#include "devicetablemodel.h"
#include "fitscreen.h"
#include "headerstate.h"
#include "hourchart.h"
#include "macaddress.h"
#include "namedialog.h"
#include "presencestrip.h"
#include "presencetext.h"
#include "samedevicedialog.h"
#include "showinfront.h"
#include "shownname.h"
#include "watch.h"

namespace brellion {

namespace {

// The away times offered: -1 for the default, 0 for never.
constexpr int AwayChoices[] = {-1, 15, 60, 240, 1440, 0};

// In milliseconds: the central store is read again every half minute while the window is shown.
constexpr int CentralReadInterval = 30000;

TUnixTime UnixNow()
{
    return static_cast<TUnixTime>(std::time(nullptr));
}

}  // namespace

TDevicesWindow::TDevicesWindow(TWatch& watch, const TDevicesSettings& settings, TCentralReader* central,
                               const QString& site, QWidget* parent)
    : QWidget(parent, Qt::Window),
      watch_(watch),
      site_(site),
      model_(new TDeviceTableModel(watch, this)),
      edFilter(new QLineEdit(this)),
      cbNew(new QCheckBox(tr("Only new"), this)),
      pbKnown(new QPushButton(tr("Mark all as known"), this)),
      tvDevices(new QTableView(this)),
      lbStatus(new QLabel(this)),
      tmLearning(new QTimer(this)),
      hours_(new THourChart(this)),
      pmDevices(new QMenu(this)),
      miName(new QAction(tr("Name…"), pmDevices)),
      miTell(new QAction(tr("Tell me when it leaves or comes back"), pmDevices)),
      pmAway(new QMenu(tr("Away time"), pmDevices)),
      miCopyAddress(new QAction(tr("Copy address"), pmDevices)),
      miCopyIP(new QAction(tr("Copy IP"), pmDevices)),
      miCopyName(new QAction(tr("Copy name"), pmDevices)),
      miSameAs(new QAction(tr("Same device as…"), pmDevices)),
      miNotSame(new QAction(tr("Not the same device"), pmDevices)),
      pmNotSame(new QMenu(tr("Not the same device"), pmDevices)),
      page_(new TDevicePage(pmAway, this))
{
    setObjectName("DevicesWindow");
    setWindowTitle(tr("Devices"));
    edFilter->setObjectName("edFilter");
    edFilter->setPlaceholderText(tr("Filter"));
    edFilter->setAccessibleName(tr("Filter"));
    edFilter->setClearButtonEnabled(true);
    cbNew->setObjectName("cbNew");
    cbNew->setToolTip(tr("Only the devices first seen in the last day and not marked as known"));
    pbKnown->setObjectName("pbKnown");
    pbKnown->setToolTip(tr("Marks every device listed as known"));
    lbStatus->setObjectName("lbStatus");
    lbStatus->setTextFormat(Qt::PlainText);
    tmLearning->setObjectName("tmLearning");
    tmLearning->setSingleShot(true);
    tvDevices->setObjectName("tvDevices");
    tvDevices->setAccessibleName(tr("Devices"));
    tvDevices->setModel(model_);
    tvDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvDevices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvDevices->setSortingEnabled(true);
    tvDevices->setWordWrap(false);
    tvDevices->setContextMenuPolicy(Qt::CustomContextMenu);
    // Fixed row heights, so a table of many thousands of rows never measures them.
    tvDevices->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tvDevices->verticalHeader()->hide();
    tvDevices->horizontalHeader()->setStretchLastSection(true);
    hours_->setObjectName("hours");

    miName->setObjectName("miName");
    miName->setShortcut(Qt::Key_F2);
    miName->setShortcutContext(Qt::WidgetShortcut);
    tvDevices->addAction(miName);
    miTell->setObjectName("miTell");
    miTell->setCheckable(true);
    pmAway->setObjectName("pmAway");
    pmDevices->setObjectName("pmDevices");
    auto* awayGroup = new QActionGroup(pmAway);
    for (const int minutes : AwayChoices) {
        QAction* choice = pmAway->addAction(
            AwayText(minutes < 0 ? std::nullopt : std::optional<int>(minutes), watch_.Presence().DefaultAway()));
        choice->setCheckable(true);
        choice->setData(minutes);
        awayGroup->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, minutes] { SetAway(minutes); });
    }
    miCopyAddress->setObjectName("miCopyAddress");
    miCopyIP->setObjectName("miCopyIP");
    miCopyName->setObjectName("miCopyName");
    // The table's own Ctrl+C copies the current cell alone.
    tvDevices->installEventFilter(this);
    miSameAs->setObjectName("miSameAs");
    miNotSame->setObjectName("miNotSame");
    pmNotSame->setObjectName("pmNotSame");
    pmDevices->addAction(miName);
    pmDevices->addAction(miTell);
    pmDevices->addMenu(pmAway);
    pmDevices->addSeparator();
    pmDevices->addAction(miCopyAddress);
    pmDevices->addAction(miCopyIP);
    pmDevices->addAction(miCopyName);
    pmDevices->addSeparator();
    pmDevices->addAction(miSameAs);
    pmDevices->addAction(miNotSame);
    pmDevices->addMenu(pmNotSame);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    top->addWidget(edFilter, 1);
    top->addWidget(cbNew);
    top->addWidget(pbKnown);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("splitter");
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);
    auto* listing = new QWidget(splitter);
    auto* devices = new QVBoxLayout(listing);
    devices->setContentsMargins(0, 0, 0, 0);
    devices->addWidget(hours_);
    devices->addWidget(tvDevices, 1);
    auto* scrolled = new QScrollArea(splitter);
    scrolled->setWidget(page_);
    scrolled->setWidgetResizable(true);
    scrolled->setFrameShape(QFrame::NoFrame);
    splitter->addWidget(listing);
    splitter->addWidget(scrolled);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // The page as wide as its week of hours.
    splitter->setSizes({620, 480});
    if (central != nullptr) {
        cbSite = new QComboBox(this);
        cbSite->setObjectName("cbSite");
        cbSite->setAccessibleName(tr("Site"));
        cbSite->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        top->insertWidget(0, cbSite);
        central_ = new TCentralDevices(central, this);
        central_->setObjectName("CentralDevices");
        central_->SetMakers(watch_.Makers());
        central_->hide();
        devices->addWidget(central_, 1);
        tmCentral = new QTimer(this);
        tmCentral->setObjectName("tmCentral");
        tmCentral->setInterval(CentralReadInterval);
        ListSites({});
        connect(cbSite, &QComboBox::currentIndexChanged, this, &TDevicesWindow::ShowChosen);
        connect(central_, &TCentralDevices::SitesListed, this, &TDevicesWindow::ListSites);
        connect(central_->Table(), &QWidget::customContextMenuRequested, this, &TDevicesWindow::OpenCentralMenu);
        connect(tmCentral, &QTimer::timeout, central_, &TCentralDevices::Reread);
        connect(&watch_, &TWatch::DevicesChanged, central_, [this](TDeviceChanges what) {
            if (what & EDeviceChange::Makers)
                central_->SetMakers(watch_.Makers());
        });
    }
    layout->addWidget(lbStatus);

    connect(edFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        const std::uint64_t selected = Selected();
        const int column = tvDevices->currentIndex().column();
        model_->SetFilter(text);
        Select(selected, column);
        if (central_ != nullptr)
            central_->SetFilter(text);
    });
    connect(cbNew, &QCheckBox::toggled, this, [this](bool newOnly) {
        const std::uint64_t selected = Selected();
        const int column = tvDevices->currentIndex().column();
        model_->SetNewOnly(newOnly);
        Select(selected, column);
    });
    connect(pbKnown, &QPushButton::clicked, this, [this] { SetKnown(Listed(), true); });
    connect(model_, &TDeviceTableModel::KnownChosen, this,
            [this](std::uint64_t mac, bool known) { SetKnown({mac}, known); });
    connect(&watch_, &TWatch::StoreReady, this, &TDevicesWindow::ShowLearning);
    connect(&watch_, &TWatch::CheckFinished, this, &TDevicesWindow::ShowLearning);
    connect(tmLearning, &QTimer::timeout, this, &TDevicesWindow::ShowLearning);
    connect(&watch_, &TWatch::DevicesChanged, this, &TDevicesWindow::ShowLearning);
    connect(tvDevices, &QAbstractItemView::doubleClicked, this, &TDevicesWindow::OpenNameDialogOfSelected);
    connect(tvDevices, &QWidget::customContextMenuRequested, this, &TDevicesWindow::OpenMenu);
    connect(miName, &QAction::triggered, this, &TDevicesWindow::OpenNameDialogOfSelected);
    connect(miTell, &QAction::triggered, this, &TDevicesWindow::SetTell);
    connect(miSameAs, &QAction::triggered, this, &TDevicesWindow::OpenSameDeviceDialog);
    connect(miCopyAddress, &QAction::triggered, this, [this] { CopyCell(TDeviceTableModel::AddressColumn); });
    connect(miCopyIP, &QAction::triggered, this, [this] { CopyCell(TDeviceTableModel::IPColumn); });
    connect(miCopyName, &QAction::triggered, this, [this] { CopyCell(TDeviceTableModel::NameColumn); });
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setObjectName("scClose");
    connect(close, &QShortcut::activated, this, &QWidget::close);
    connect(miNotSame, &QAction::triggered, this, [this] { Unlink(UndoableLinks()); });
    connect(model_, &QAbstractItemModel::modelReset, this, &TDevicesWindow::ShowPage);
    connect(tvDevices->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TDevicesWindow::ShowPage);
    connect(page_, &TDevicePage::NameRequested, this, &TDevicesWindow::OpenNameDialogOfSelected);
    connect(page_, &TDevicePage::KnownChosen, this, [this](bool known) {
        if (const std::uint64_t mac = Selected(); mac != 0)
            SetKnown({mac}, known);
    });
    connect(page_, &TDevicePage::ForgetRequested, this, &TDevicesWindow::ForgetSelected);
    connect(page_, &TDevicePage::WakeRequested, this, &TDevicesWindow::WakeSelected);
    connect(page_, &TDevicePage::OpenRequested, this, &TDevicesWindow::OpenSelectedInBrowser);
    connect(pmAway, &QMenu::aboutToShow, this, [this] {
        const int away = watch_.Presence().AwayMinutes(Selected()).value_or(-1);
        for (QAction* choice : pmAway->actions())
            choice->setChecked(choice->data().toInt() == away);
    });
    connect(&watch_, &TWatch::Checked, this, [this](const TCheckReport& report) {
        if (report.Added() || report.Sorted)
            Refill();
    });
    // The rows point at the history's items, some of which are gone; a window opened before the
    // history was read lists it once the first check has saved it, which a long table would delay.
    connect(&watch_, &TWatch::HistoryShrunk, this, &TDevicesWindow::Refill);
    connect(&watch_, &TWatch::Loaded, this, [this] {
        watch_.AfterFirstSave([window = QPointer(this)] {
            if (window)
                window->Refill();
        });
    });
    connect(&watch_, &TWatch::CheckFinished, model_, &TDeviceTableModel::Refresh);
    connect(&watch_, &TWatch::CheckFinished, this, &TDevicesWindow::ShowPage);
    connect(&watch_, &TWatch::CheckFinished, this, &TDevicesWindow::ShowHours);
    connect(&watch_, &TWatch::StoreReady, this, &TDevicesWindow::ShowHours);
    connect(&watch_, &TWatch::DevicesChanged, this, [this](TDeviceChanges what) {
        // Names and links change which rows there are, and their order, as sorted and filtered.
        // A kind chosen or recognised anew, from what a device says too, moves rows filtered or sorted by kind.
        if (what & (EDeviceChange::NewIPv6Devices | EDeviceChange::AutoNames | EDeviceChange::Links |
                    EDeviceChange::Forgotten | EDeviceChange::Kinds | EDeviceChange::Makers | EDeviceChange::Signals))
            Refill();
        // A device marked as known is no longer new.
        else if ((what & EDeviceChange::Names) && cbNew->isChecked())
            Refill();
        else if (what & (EDeviceChange::IPv6 | EDeviceChange::Presence | EDeviceChange::Names))
            model_->Refresh();
        // What the user changed shows on the page at once.
        if (what & EDeviceChange::Stored)
            ShowPage();
    });

    if (!restoreGeometry(settings.Geometry))
        resize(1100, 620);
    FitToScreen(*this);
    const bool restored = RestoreHeaderState(*tvDevices->horizontalHeader(), settings.Header);
    if (!restored)
        tvDevices->sortByColumn(TDeviceTableModel::StateColumn, Qt::AscendingOrder);
    else
        model_->sort(tvDevices->horizontalHeader()->sortIndicatorSection(),
                     tvDevices->horizontalHeader()->sortIndicatorOrder());
    model_->Refill();
    // Qt measures only the first rows of a long table, so this stays quick. At a first start the
    // table is empty yet: its columns are fitted again to the first devices it gets.
    if (!restored) {
        tvDevices->resizeColumnsToContents();
        if (model_->rowCount() == 0) {
            auto fitted = std::make_shared<QMetaObject::Connection>();
            *fitted = connect(model_, &QAbstractItemModel::modelReset, this, [this, fitted] {
                if (model_->rowCount() == 0)
                    return;
                tvDevices->resizeColumnsToContents();
                QObject::disconnect(*fitted);
            });
        }
    }
    tvDevices->setFocus();
    ShowLearning();
}

TDevicesWindow::~TDevicesWindow() = default;

void TDevicesWindow::BringToFront()
{
    ShowInFront(*this);
    FitToScreen(*this);
}

void TDevicesWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ShowHours();
    if (central_ != nullptr) {
        central_->Reread();
        tmCentral->start();
    }
}

void TDevicesWindow::hideEvent(QHideEvent* event)
{
    emit LayoutChanged(saveGeometry(), SaveHeaderState(*tvDevices->horizontalHeader()));
    if (tmCentral != nullptr)
        tmCentral->stop();
    QWidget::hideEvent(event);
}

void TDevicesWindow::ListSites(QStringList sites)
{
    // This site has a fixed entry of its own at the top of the box.
    sites.removeAll(site_);
    // Must be read before the box is cleared below, as the choice lives only in the box.
    const TCentralQuery chosen = Chosen();
    // A chosen site the store no longer lists stays until another is chosen.
    if (chosen.Site && !sites.contains(*chosen.Site)) {
        sites << *chosen.Site;
        sites.sort();
    }
    // An unchanged list leaves the box alone, which spares a user who has it open. The count lets
    // the very first call through, when both lists are empty.
    if (cbSite->count() > 0 && sites == sites_)
        return;
    sites_ = sites;
    // Clearing and filling move the current index, which would otherwise run ShowChosen and ask
    // for a read at each update of the list.
    const QSignalBlocker blocker(cbSite);
    cbSite->clear();
    cbSite->addItem(tr("This site (%1)").arg(site_));
    cbSite->addItems(sites_);
    cbSite->addItem(tr("All sites"));
    // This site is at 0, the others follow from 1 and all sites come last: with two others, A and
    // B, they stand at 1 and 2 and all sites at 3. Without a choice of central devices the box
    // stays at 0, which it takes with its first item.
    if (chosen.Devices)
        cbSite->setCurrentIndex(chosen.Site ? static_cast<int>(sites_.indexOf(*chosen.Site)) + 1 : cbSite->count() - 1);
}

TCentralQuery TDevicesWindow::Chosen() const
{
    const int index = cbSite->currentIndex();
    // An empty box has index -1 and counts as this site too.
    if (index <= 0)
        return {};
    if (index == cbSite->count() - 1)
        return {true, std::nullopt};
    // ListSites adds the names unchanged, so the item's text is the site's name.
    return {true, cbSite->itemText(index)};
}

void TDevicesWindow::ShowChosen()
{
    const TCentralQuery query = Chosen();
    const bool own = !query.Devices;
    tvDevices->setVisible(own);
    hours_->setVisible(own);
    page_->setVisible(own);
    central_->setVisible(!own);
    // The central store's rows are read-only; the live table's shortcuts come back with it.
    for (QAction* action : pmDevices->actions())
        action->setEnabled(own);
    central_->Show(query);
}

void TDevicesWindow::OpenCentralMenu(const QPoint& position)
{
    QTableView* table = central_->Table();
    if (!table->currentIndex().isValid())
        return;
    // The menu is shared with the live table and may still hold the state of the device it was
    // last opened for. ShowChosen has disabled its actions, so here it only shows what exists.
    miTell->setChecked(false);
    miNotSame->setVisible(false);
    pmNotSame->menuAction()->setVisible(false);
    pmDevices->popup(table->viewport()->mapToGlobal(position));
}

std::uint64_t TDevicesWindow::Selected() const
{
    const QModelIndex current = tvDevices->currentIndex();
    return current.isValid() ? model_->MAC(current.row()) : 0;
}

void TDevicesWindow::Select(std::uint64_t mac, int column)
{
    if (mac == 0)
        return;
    // An address that was just linked to another device may have lost its row; the row of the
    // device it counts as is taken instead.
    int row = model_->RowOf(mac);
    if (row < 0)
        row = model_->RowOf(watch_.Links().DeviceOf(mac));
    // The column is -1 when nothing was current before, and the first one is used then.
    if (row >= 0)
        tvDevices->setCurrentIndex(model_->index(row, std::max(column, 0)));
}

void TDevicesWindow::Refill()
{
    // Selection, column and scroll position are read first, as the new rows discard them.
    const std::uint64_t selected = Selected();
    const int column = tvDevices->currentIndex().column();
    const int scrolled = tvDevices->verticalScrollBar()->value();
    model_->Refill();
    Select(selected, column);
    // Comes last because making a row current scrolls the table to it.
    tvDevices->verticalScrollBar()->setValue(scrolled);
}

TPresenceStrip* TDevicesWindow::Strip() const
{
    return page_->Strip();
}

void TDevicesWindow::ShowPage()
{
    const QModelIndex current = tvDevices->currentIndex();
    const std::uint64_t mac = Selected();
    if (mac == 0) {
        page_->Clear();
        return;
    }
    const TUnixTime now = UnixNow();
    // The row stands for the addresses linked to it too.
    const TDeviceFacts facts = ReadDeviceFacts(watch_, mac, now - static_cast<TUnixTime>(StayDays) * 86400);
    page_->Show(facts, model_->index(current.row(), TDeviceTableModel::NameColumn).data().toString(),
                model_->index(current.row(), TDeviceTableModel::MakerColumn).data().toString(), now);
}

void TDevicesWindow::ShowHours()
{
    // Every device's stays of a week are read for it, which a hidden window need not do each minute.
    if (!isVisible())
        return;
    constexpr int Hours = 7 * 24;
    const TUnixTime now = UnixNow();
    // The last bar is the hour now under way.
    const TUnixTime start = now - now % 3600 - static_cast<TUnixTime>(Hours - 1) * 3600;
    hours_->SetCounts(DevicesHereByHour(watch_, start, Hours), start);
}

void TDevicesWindow::OpenMenu(const QPoint& position)
{
    const std::uint64_t mac = Selected();
    if (mac == 0)
        return;
    const TPresence& presence = watch_.Presence();
    miTell->setChecked(presence.TellPresence(mac));
    // -1 matches the data of the default choice. An away time that is not offered, such as 30,
    // leaves every choice unchecked.
    const int away = presence.AwayMinutes(mac).value_or(-1);
    for (QAction* choice : pmAway->actions())
        choice->setChecked(choice->data().toInt() == away);
    const std::vector<std::uint64_t> undoable = UndoableLinks();
    // One link to undo is shown as a plain item, several as a submenu with an item for each
    // address, and none as neither.
    miNotSame->setVisible(undoable.size() == 1);
    pmNotSame->menuAction()->setVisible(undoable.size() > 1);
    // Clearing deletes the items of the last opening, and their connections with them.
    pmNotSame->clear();
    for (const std::uint64_t linked : undoable) {
        QString text = QString::fromStdString(FormatMAC(linked));
        if (const QString name = ShownName(&watch_.Names(), &watch_.AutoNames(), linked).Text; !name.isEmpty())
            text += QStringLiteral("  ") + name;
        connect(pmNotSame->addAction(text), &QAction::triggered, this, [this, linked] { Unlink({linked}); });
    }
    pmDevices->popup(tvDevices->viewport()->mapToGlobal(position));
}

void TDevicesWindow::SetTell(bool tell)
{
    const std::uint64_t mac = Selected();
    if (mac == 0)
        return;
    try {
        // The wish is saved as a pair, so the away time in force is passed along unchanged.
        watch_.SetPresenceWish(mac, watch_.Presence().AwayMinutes(mac), tell);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
}

void TDevicesWindow::SetAway(int minutes)
{
    const std::uint64_t mac = Selected();
    if (mac == 0)
        return;
    try {
        // Likewise the wish to be told is handed back as it stands, or choosing an away time would
        // overwrite it.
        watch_.SetPresenceWish(mac, minutes < 0 ? std::nullopt : std::optional<int>(minutes),
                               watch_.Presence().TellPresence(mac));
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
}

void TDevicesWindow::OpenNameDialogOfSelected()
{
    if (const std::uint64_t mac = Selected(); mac != 0)
        OpenNameDialog(watch_, FormatMAC(mac), this);
}

void TDevicesWindow::OpenSameDeviceDialog()
{
    const std::uint64_t mac = Selected();
    if (mac == 0)
        return;
    const TDeviceLinks& links = watch_.Links();
    std::vector<TSameDeviceDialog::TChoice> choices;
    // Starts with the selected address, so that the device is not offered as its own double.
    std::unordered_set<std::uint64_t> listed{mac};
    const auto add = [&](std::uint64_t device, bool sameName) {
        // A linked address is offered as the device it counts as.
        device = links.DeviceOf(device);
        // The first mention of a device wins. Those with the same name are added first and so keep
        // that mark when the history brings them again.
        if (listed.insert(device).second)
            choices.push_back({device, ShownName(&watch_.Names(), &watch_.AutoNames(), device).Text, sameName});
    };
    // A device may have given itself a different name over each of the two protocols, so both are
    // looked up.
    for (const ENameSource source : {ENameSource::DHCP, ENameSource::MDNS})
        if (const THeardName* own = watch_.AutoNames().Of(mac, source))
            for (const std::uint64_t other : watch_.AutoNames().OthersCalled(own->Name, mac))
                add(other, true);
    // Marks where the devices with the same name end; they stay in front, in the order found, and
    // only the rest is sorted.
    const std::size_t sameNames = choices.size();
    const TMACList& history = watch_.History().MACList();
    for (std::size_t i = 0; i < history.Count(); ++i)
        if (const auto other = ParseMAC(history[i].MAC().View()))
            add(*other, false);
    for (const std::uint64_t other : DevicesOnlyByIPv6(watch_.Neighbours6(), history))
        add(other, false);
    // The others by name, those without one after them, then by address.
    std::ranges::sort(choices.begin() + static_cast<std::ptrdiff_t>(sameNames), choices.end(),
                      [](const TSameDeviceDialog::TChoice& a, const TSameDeviceDialog::TChoice& b) {
                          if (a.Name.isEmpty() != b.Name.isEmpty())
                              return b.Name.isEmpty();
                          // Case is ignored, so Printer and printer tie here and their addresses
                          // decide, which keeps the order definite.
                          if (const int order = a.Name.compare(b.Name, Qt::CaseInsensitive); order != 0)
                              return order < 0;
                          return a.MAC < b.MAC;
                      });
    auto* dialog = new TSameDeviceDialog(QString::fromStdString(FormatMAC(mac)), choices, this);
    dialog->setObjectName("SameDeviceDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and the selection may move while the dialog is up, so the address it
    // was opened for is captured here.
    connect(dialog, &QDialog::accepted, this, [this, dialog, mac] {
        const std::optional<std::uint64_t> other = dialog->Chosen();
        if (!other)
            return;
        try {
            watch_.SetLink(mac, *other);
        } catch (const std::exception& error) {
            ShowError(QString::fromLocal8Bit(error.what()));
        }
    });
    dialog->open();
}

std::vector<std::uint64_t> TDevicesWindow::UndoableLinks() const
{
    const std::uint64_t mac = Selected();
    if (mac == 0)
        return {};
    // An address that is itself linked has just its own link to undo; otherwise the links that
    // point to it are offered.
    if (watch_.Links().Linked(mac))
        return {mac};
    return watch_.Links().LinkedTo(mac);
}

void TDevicesWindow::Unlink(const std::vector<std::uint64_t>& macs)
{
    try {
        // Each link is undone by a call of its own. An error ends the loop, and the links undone
        // before it stay undone.
        for (const std::uint64_t mac : macs)
            watch_.SetLink(mac, std::nullopt);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
}

void TDevicesWindow::ShowError(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    // The text may hold names or paths, which must show as they are and not be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Does not block, so the watch's signals are still handled while the message is up; the box
    // deletes itself when closed.
    box->open();
}

}  // namespace brellion
