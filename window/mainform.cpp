#include "mainform.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "detailline.h"
#include "errorreport.h"
#include "historyexport.h"
#include "maclistmodel.h"
#include "macrowdelegate.h"
#include "namedialog.h"
#include "namestore.h"
#include "neighbourwatch.h"
#include "notifier.h"
#include "quickcheck.h"
#include "sightingsource.h"

namespace brellion {
namespace {

QListView* NewList(QWidget* parent, const char* name)
{
    auto* list = new QListView(parent);
    list->setObjectName(name);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

void Describe(QWidget* widget, const QString& name, const QString& description)
{
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

template <typename Widget>
Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent),
      Panel1(Named(new QWidget(this), "Panel1")),
      btnCheck(Named(new QPushButton(tr("Check now"), Panel1), "btnCheck")),
      Label1(Named(new QLabel(tr("IP-address"), Panel1), "Label1")),
      edIPAddr(Named(new QLineEdit(Panel1), "edIPAddr")),
      btnSetFilter(Named(new QPushButton(tr("Set filter"), Panel1), "btnSetFilter")),
      Splitter1(Named(new QSplitter(Qt::Horizontal, this), "Splitter1")),
      lbMAC(NewList(Splitter1, "lbMAC")),
      lbIP(NewList(Splitter1, "lbIP")),
      lbWWW(Named(new QLabel(u' ' + QString::fromLatin1(MakerWebAddress), this), "lbWWW")),
      lbStatus(Named(new QLabel(this), "lbStatus")),
      tmr(Named(new QTimer(this), "tmr")),
      pm(Named(new QMenu(this), "pm")),
      miCopy(Named(new QAction(tr("Copy"), pm), "miCopy")),
      miCopyName(Named(new QAction(tr("Copy name"), pm), "miCopyName")),
      miName(Named(new QAction(tr("Name…"), pm), "miName")),
      miExport(Named(new QAction(tr("Export…"), pm), "miExport")),
      miImportNames(Named(new QAction(tr("Import names…"), pm), "miImportNames")),
      macRows_(new TMACListModel(this)),
      ipLines_(new QStringListModel(this)),
      errors_(new TErrorReport(this)),
      sightings_(new TSightingSource(this)),
      quickCheck_(new TQuickCheck([this] { return Busy; }, [this] { CheckNow(); }, this)),
      notifier_(new TNotifier(*this, pm))
{
    setWindowTitle(QStringLiteral("Brellion"));
    // The designed size at 96 dots per inch, grown with the screen's so it is not tiny on a dense one.
    resize(QSize(419, 205) * std::max(1.0, (screen() != nullptr ? screen()->logicalDotsPerInch() : 96.0) / 96.0));

    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    btnCheck->setMinimumWidth(75);
    btnSetFilter->setMinimumWidth(75);
    edIPAddr->setFixedWidth(129);
    panelLayout->addWidget(btnCheck);
    panelLayout->addSpacing(21);
    panelLayout->addWidget(Label1);
    panelLayout->addWidget(edIPAddr);
    panelLayout->addWidget(btnSetFilter);
    panelLayout->addStretch();

    macRows_->SetNames(&names_);
    lbMAC->setModel(macRows_);
    lbMAC->setItemDelegate(new TMACRowDelegate(lbMAC));
    lbIP->setModel(ipLines_);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({145, 274});

    lbWWW->setCursor(Qt::PointingHandCursor);
    lbWWW->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Splitter1, 1);
    auto* bottomLine = new QHBoxLayout;
    bottomLine->addWidget(lbWWW);
    bottomLine->addStretch();
    bottomLine->addWidget(lbStatus);
    lbStatus->setForegroundRole(QPalette::PlaceholderText);
    layout->addLayout(bottomLine);
    setTabOrder(btnCheck, edIPAddr);
    setTabOrder(edIPAddr, btnSetFilter);
    setTabOrder(btnSetFilter, lbMAC);
    setTabOrder(lbMAC, lbIP);
    Describe(lbMAC, tr("Addresses"), tr("Hardware addresses seen on the network; bold: had more than one IP, red: changed "
                                        "within a day"));
    Describe(lbIP, tr("IP history"), tr("The IPs of the selected address, newest first, with the time each was first seen"));
    Describe(edIPAddr, tr("IP-address filter"), tr("Lists only addresses that had an IP containing this text, or whose "
                                                   "name contains it"));
    Describe(btnCheck, tr("Check now"), tr("Reads the network's address table now"));
    Describe(btnSetFilter, tr("Set filter"), tr("Lists the addresses that match the filter"));
    // The menu key and Shift+F10 open the popup menu of the focused list at its current row.
    auto* miMenuKey = Named(new QAction(this), "miMenuKey");
    miMenuKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    miMenuKey->setShortcutContext(Qt::WidgetShortcut);
    lbMAC->addAction(miMenuKey);
    lbIP->addAction(miMenuKey);
    connect(miMenuKey, &QAction::triggered, this, [this] {
        QListView* list = lbIP->hasFocus() ? lbIP : lbMAC;
        const QRect row = list->visualRect(list->currentIndex());
        pmPopup(list->viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0)));
    });

    tmr->setInterval(CheckInterval);
    pm->addAction(miCopy);
    pm->addAction(miCopyName);
    pm->addAction(miName);
    pm->addSeparator();
    pm->addAction(miExport);
    pm->addAction(miImportNames);
    miName->setEnabled(false);
    miName->setShortcut(Qt::Key_F2);
    miName->setShortcutContext(Qt::WidgetShortcut);
    lbMAC->addAction(miName);

    connect(btnCheck, &QPushButton::clicked, this, &TMainForm::CheckNow);
    connect(tmr, &QTimer::timeout, this, &TMainForm::CheckNow);
    connect(btnSetFilter, &QPushButton::clicked, this, &TMainForm::btnSetFilterClick);
    connect(edIPAddr, &QLineEdit::returnPressed, this, &TMainForm::btnSetFilterClick);
    connect(lbMAC->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TMainForm::lbMACClick);
    connect(lbMAC, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmPopup(lbMAC->viewport()->mapToGlobal(at)); });
    connect(lbIP, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmPopup(lbIP->viewport()->mapToGlobal(at)); });
    connect(miCopy, &QAction::triggered, this, &TMainForm::miCopyClick);
    connect(miCopyName, &QAction::triggered, this, &TMainForm::miCopyNameClick);
    connect(miName, &QAction::triggered, this, &TMainForm::OpenNameDialog);
    connect(lbMAC, &QAbstractItemView::doubleClicked, this, &TMainForm::OpenNameDialog);
    connect(miExport, &QAction::triggered, this, &TMainForm::miExportClick);
    connect(miImportNames, &QAction::triggered, this, &TMainForm::miImportNamesClick);
    // A pair the listener never saw before is checked for at once rather than at the next minute.
    connect(sightings_, &TSightingSource::NewSighting, this, [this] { RequestQuickCheck(QuickCheckDelay); });
    connect(sightings_, &TSightingSource::Unavailable, this, [this](const QString& reason) {
        lbStatus->setText(tr("Kernel table only"));
        lbStatus->setToolTip(tr("Devices this computer does not talk to are not seen: %1").arg(reason));
    });
    connect(this, &TMainForm::CheckFinished, quickCheck_, &TQuickCheck::CheckEnded);
    new TNeighbourWatch(*this);
    // A device the user marked as known is never announced as new.
    notifier_->SetKnown([this](std::string_view mac) { return names_.IsKnown(mac); });

    // The makers' listings take a moment to read; the window does not wait for them.
    vendorLoad_ = std::jthread([this] {
        auto vendors = std::make_shared<const TVendorTable>(TVendorTable::Load());
        QMetaObject::invokeMethod(
            this,
            [this, vendors] {
                macRows_->SetVendors(vendors);
                notifier_->SetVendors(vendors);
            },
            Qt::QueuedConnection);
    });
}

TMainForm::~TMainForm()
{
    // Ends a running capture script before the window it reports to is gone.
    scriptRun_.request_stop();
    if (scriptRun_.joinable())
        scriptRun_.join();
    if (vendorLoad_.joinable())
        vendorLoad_.join();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    StartWatch();
}

void TMainForm::StartWatch()
{
    if (!std::exchange(shown_, true))
        FormShow();
}

void TMainForm::FormShow()
{
    tmr->start();
    sightings_->Start();
    try {
        names_.Load();
    } catch (const std::exception& error) {
        ReportError(error);
    }
    bool loaded = true;
    try {
        history_.Load();
    } catch (const std::exception& error) {
        ReportError(error);
        loaded = false;
    }
    // What was read is listed either way; after a failed load the first check waits for the timer.
    ShowMACList();
    if (loaded)
        CheckNow();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    tmr->stop();
    scriptRun_.request_stop();
    QWidget::closeEvent(event);
}

void TMainForm::CheckNow()
{
    if (Busy)
        return;
    btnCheck->setEnabled(false);
    Busy = true;
    tmr->stop();
    emit CheckStarted();
    // The script runs on its own thread so the window stays responsive; the rest of the check
    // touches the history and runs here when the script has ended.
    scriptRun_ = std::jthread([this](std::stop_token stop) {
        std::exception_ptr error;
        try {
            TAddressHistory::RunCapture(stop);
        } catch (...) {
            error = std::current_exception();
        }
        if (!stop.stop_requested())
            QMetaObject::invokeMethod(this, [this, error] { FinishCheck(error); }, Qt::QueuedConnection);
    });
}

void TMainForm::FinishCheck(std::exception_ptr scriptError)
{
    try {
        if (scriptError)
            std::rethrow_exception(scriptError);
        const TCheckReport report = history_.Check();
        if (report.Sorted)
            ShowMACList();
        emit Checked(report);
        history_.Save();
    } catch (const std::exception& error) {
        ReportError(error);
    }
    btnCheck->setEnabled(true);
    Busy = false;
    tmr->start();
    emit CheckFinished();
}

void TMainForm::RequestQuickCheck(std::chrono::milliseconds delay)
{
    quickCheck_->Request(delay);
}

void TMainForm::ShowMACList()
{
    // The selected address and the scroll position stay, so a new device never takes them away.
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    const TMACItem* selectedItem = selected.isEmpty() ? nullptr : &macRows_->Item(selected.front().row());
    const int scrolled = lbMAC->verticalScrollBar()->value();
    macRows_->Refill(history_.MACList(), Filter.View(), nameFilter_);
    const int row = macRows_->RowOf(selectedItem);
    if (row >= 0) {
        const QSignalBlocker keepIPList(lbMAC->selectionModel());
        lbMAC->selectionModel()->select(macRows_->index(row), QItemSelectionModel::ClearAndSelect);
        lbMAC->selectionModel()->setCurrentIndex(macRows_->index(row), QItemSelectionModel::NoUpdate);
        lbMACClick();
    }
    lbMAC->verticalScrollBar()->setValue(scrolled);
}

void TMainForm::SelectAddress(std::string_view mac)
{
    const long index = history_.MACList().IndexOf(mac);
    if (index < 0)
        return;
    const TMACItem* item = &history_.MACList()[static_cast<std::size_t>(index)];
    if (macRows_->RowOf(item) < 0) {
        edIPAddr->clear();
        btnSetFilterClick();
    }
    const QModelIndex row = macRows_->index(macRows_->RowOf(item));
    lbMAC->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    lbMAC->scrollTo(row);
    show();
    raise();
    activateWindow();
}

std::string TMainForm::SelectedAddress() const
{
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    return selected.isEmpty() ? std::string() : std::string(macRows_->Item(selected.front().row()).MAC().View());
}

void TMainForm::btnSetFilterClick()
{
    Filter = IPText(ToShortText(edIPAddr->text().left(15)));
    nameFilter_ = edIPAddr->text();
    ShowMACList();
}

void TMainForm::lbMACClick()
{
    QStringList lines;
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    miName->setEnabled(!selected.isEmpty());
    if (!selected.isEmpty()) {
        const auto entries = macRows_->Item(selected.front().row()).IPs.Entries();
        lines.reserve(static_cast<qsizetype>(entries.size()));
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            lines.append(DetailLine(*entry));
    }
    ipLines_->setStringList(lines);
}

void TMainForm::pmPopup(const QPoint& globalPosition)
{
    PopupTarget = lbMAC->hasFocus() ? lbMAC : lbIP;
    miCopy->setEnabled(PopupTarget->selectionModel()->hasSelection());
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    miCopyName->setVisible(PopupTarget == lbMAC && !selected.isEmpty() &&
                           !selected.front().data(TMACListModel::NameRole).toString().isEmpty());
    pm->popup(globalPosition);
}

void TMainForm::miCopyClick()
{
    const QModelIndexList selected = PopupTarget->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected.front().data().toString());
}

void TMainForm::miCopyNameClick()
{
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected.front().data(TMACListModel::NameRole).toString());
}

void TMainForm::OpenNameDialog()
{
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const std::string mac(macRows_->Item(selected.front().row()).MAC().View());
    const TDeviceName* device = names_.Find(mac);
    auto* dialog = new TNameDialog(FromShortText(mac), device != nullptr ? *device : TDeviceName(),
                                   [this, mac](const TDeviceName& entry) { return SaveDeviceName(names_, mac, entry); }, this);
    dialog->setObjectName("NameDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, &TMainForm::ShowMACList);
    dialog->open();
}

void TMainForm::BringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

QStringList TMainForm::ImportNamesFile(const QString& file)
{
    const QStringList problems = ImportNames(names_, QFile::encodeName(file).toStdString());
    if (problems.isEmpty())
        ShowMACList();
    return problems;
}

void TMainForm::miExportClick()
{
    QString filter;
    QString file = QFileDialog::getSaveFileName(this, tr("Export"), QStringLiteral("brellion-history.csv"),
                                                tr("CSV (*.csv);;JSON (*.json)"), &filter);
    if (file.isEmpty())
        return;
    if (!ExportFormatOf(file))
        file += filter.contains(u"json") ? QStringLiteral(".json") : QStringLiteral(".csv");
    try {
        auto vendors = macRows_->Vendors();
        if (vendors == nullptr)
            vendors = std::make_shared<const TVendorTable>(TVendorTable::Load());
        ExportHistory(history_.MACList(), names_, [&](std::string_view mac) { return vendors->Lookup(mac); }, file);
    } catch (const std::exception& error) {
        ReportError(error);
    }
}

void TMainForm::miImportNamesClick()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Import names"), {}, tr("CSV (*.csv);;All files (*)"));
    if (file.isEmpty())
        return;
    const QStringList problems = ImportNamesFile(file);
    if (!problems.isEmpty())
        errors_->Show(problems.join(u'\n') + u'\n' + tr("Nothing was imported from %1").arg(file));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbWWW) {
        switch (event->type()) {
        case QEvent::Enter: {
            QPalette palette = lbWWW->palette();
            palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
            lbWWW->setPalette(palette);
            break;
        }
        case QEvent::Leave:
            lbWWW->setPalette(QPalette());
            break;
        case QEvent::MouseButtonPress:
            QDesktopServices::openUrl(QUrl(QString::fromLatin1(MakerWebAddress)));
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::ReportError(const std::exception& error)
{
    errors_->Show(QString::fromLocal8Bit(error.what()));
}

}  // namespace brellion
