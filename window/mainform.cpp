#include "mainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <ctime>
#include <optional>

#include "datetime.h"
#include "detailline.h"
#include "devicelisting.h"
#include "errorreport.h"
#include "fitscreen.h"
#include "ipv6text.h"
#include "learningline.h"
#include "macaddress.h"
#include "maclistmodel.h"
#include "macrowdelegate.h"
#include "plaintip.h"
#include "showinfront.h"
#include "watch.h"

namespace brellion {
namespace {

// Both lists get the fixed font, so the columns inside their lines stay aligned, and ask for their
// popup menus by signal, which the form answers.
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

// Hands the object back with its own type, so a member can be created and named in a single
// initialiser.
template <typename Widget>
Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

// The characters of a name the address list shows beside each address at the window's first size.
constexpr int NameRoom = 8;

// The width the IP list needs to show a line whole: the longest IP with the locale's longest date
// and time (a fixed font, but the hours decide AM or PM), its margins, frame and scroll bar.
int IPListWidth(const QListView* list)
{
    const QFontMetrics metrics(list->font());
    int text = 0;
    // Hours 10 and 22 have two digits each and fall on either side of noon, so the wider of the AM
    // and PM texts is the one kept.
    for (const int hour : {10, 22})
        text = std::max(text, metrics.horizontalAdvance(DetailLine(
                                  {IPText("255.255.255.255"), EncodeDateTime({2026, 12, 28, hour, 58, 58, 0})})));
    const QStyle* style = list->style();
    const int itemMargins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    return text + itemMargins + 2 * list->frameWidth() + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) +
           4;
}

}  // namespace

TMainForm::TMainForm(TWatch& watch, const TWindowSettings& settings, QWidget* parent)
    : QWidget(parent),
      watch_(watch),
      Panel1(Named(new QWidget(this), "Panel1")),
      btnCheck(Named(new QPushButton(tr("Check now"), Panel1), "btnCheck")),
      btnDevices(Named(new QPushButton(tr("Devices"), Panel1), "btnDevices")),
      Label1(Named(new QLabel(tr("IP-address"), Panel1), "Label1")),
      edIPAddr(Named(new QLineEdit(Panel1), "edIPAddr")),
      btnSetFilter(Named(new QPushButton(tr("Set filter"), Panel1), "btnSetFilter")),
      Splitter1(Named(new QSplitter(Qt::Horizontal, this), "Splitter1")),
      lbMAC(NewList(Splitter1, "lbMAC")),
      lbIP(NewList(Splitter1, "lbIP")),
      lbNoMatch(Named(new QLabel(tr("No address matches"), lbMAC->viewport()), "lbNoMatch")),
      lbWWW(Named(new QLabel(u' ' + QString::fromLatin1(AuthorWebAddress), this), "lbWWW")),
      lbStatus(Named(new QLabel(this), "lbStatus")),
      lbLearning(Named(new QLabel(this), "lbLearning")),
      mbMain(Named(new QMenuBar(this), "mbMain")),
      pm(Named(new QMenu(this), "pm")),
      pmIP(Named(new QMenu(this), "pmIP")),
      mnFile(Named(mbMain->addMenu(tr("&File")), "mnFile")),
      mnView(Named(mbMain->addMenu(tr("&View")), "mnView")),
      mnDevice(Named(mbMain->addMenu(tr("&Device")), "mnDevice")),
      mnTools(Named(mbMain->addMenu(tr("&Tools")), "mnTools")),
      mnHelp(Named(mbMain->addMenu(tr("&Help")), "mnHelp")),
      miCopy(Named(new QAction(tr("Copy"), pm), "miCopy")),
      miCopyAddress(Named(new QAction(tr("Copy address"), pm), "miCopyAddress")),
      miCopyIP(Named(new QAction(tr("Copy IP"), pm), "miCopyIP")),
      miCopyName(Named(new QAction(tr("Copy name"), pm), "miCopyName")),
      miName(Named(new QAction(tr("Name…"), pm), "miName")),
      miTell(Named(new QAction(tr("Tell me when it leaves or comes back"), pm), "miTell")),
      miShowNames(Named(new QAction(tr("Show names"), pm), "miShowNames")),
      miExport(Named(new QAction(tr("Export…"), pm), "miExport")),
      miImportNames(Named(new QAction(tr("Import names…"), pm), "miImportNames")),
      miCheck(Named(new QAction(tr("Check now"), this), "miCheck")),
      miSettings(Named(new QAction(tr("Settings…"), this), "miSettings")),
      miAbout(Named(new QAction(tr("About Brellion"), this), "miAbout")),
      miFind(Named(new QAction(tr("Find"), this), "miFind")),
      tmLearning(new QTimer(this)),
      macRows_(new TMACListModel(this)),
      ipLines_(new QStandardItemModel(this)),
      errors_(new TErrorReport(this))
{
    setWindowTitle(QStringLiteral("Brellion"));
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    btnCheck->setMinimumWidth(75);
    btnSetFilter->setMinimumWidth(75);
    // The row keeps the designed width with "Devices" in it: the button as wide as its text, the
    // box narrower when it must.
    btnDevices->setFixedWidth(btnDevices->fontMetrics().horizontalAdvance(btnDevices->text()) + 20);
    edIPAddr->setMinimumWidth(96);
    edIPAddr->setMaximumWidth(129);
    edIPAddr->setClearButtonEnabled(true);
    panelLayout->addWidget(btnCheck);
    panelLayout->addWidget(btnDevices);
    panelLayout->addSpacing(8);
    panelLayout->addWidget(Label1);
    panelLayout->addWidget(edIPAddr);
    panelLayout->addWidget(btnSetFilter);
    panelLayout->addStretch();

    macRows_->SetNames(&watch_.Names());
    macRows_->SetAutoNames(&watch_.AutoNames());
    macRows_->SetPresence(&watch_.Presence());
    macRows_->SetMakers(watch_.Makers());
    macRows_->SetRecognition([this](std::uint64_t mac) { return watch_.Recognition(mac); });
    lbMAC->setModel(macRows_);
    lbMAC->setItemDelegate(new TMACRowDelegate(lbMAC));
    lbIP->setModel(ipLines_);
    Splitter1->setChildrenCollapsible(false);
    // A wider window widens the addresses, where names may show; the IP lines have a fixed width.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    // A name too long for the list ends in "…", whole in the row's tooltip: a scroll bar that came
    // and went with the first row's name would take a row's height.
    lbMAC->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbNoMatch->setFont(QApplication::font());
    lbNoMatch->setForegroundRole(QPalette::PlaceholderText);
    lbNoMatch->setAlignment(Qt::AlignCenter);
    lbNoMatch->setWordWrap(true);
    lbNoMatch->hide();
    (new QVBoxLayout(lbMAC->viewport()))->addWidget(lbNoMatch);
    edIPAddr->setPlaceholderText(tr("IP, MAC, name…"));
    lbWWW->setCursor(Qt::PointingHandCursor);
    lbWWW->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Above the designed client area, which keeps its size.
    layout->setMenuBar(mbMain);
    layout->addWidget(Panel1);
    layout->addWidget(Splitter1, 1);
    auto* bottomLine = new QHBoxLayout;
    bottomLine->addWidget(lbWWW);
    bottomLine->addStretch();
    // Beside the problems, which it never hides; it takes the room left and ends in an ellipsis in
    // a narrow window rather than widening it.
    bottomLine->addWidget(lbLearning, 1);
    bottomLine->addSpacing(8);
    bottomLine->addWidget(lbStatus);
    lbLearning->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lbLearning->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbLearning->installEventFilter(this);
    lbLearning->setForegroundRole(QPalette::PlaceholderText);
    lbLearning->setTextFormat(Qt::PlainText);
    lbLearning->setToolTip(tr("For its first 15 minutes Brellion gathers the devices it finds into one notice"));
    lbLearning->hide();
    lbStatus->setForegroundRole(QPalette::PlaceholderText);
    lbStatus->setTextFormat(Qt::PlainText);
    layout->addLayout(bottomLine);
    setTabOrder(btnCheck, btnDevices);
    setTabOrder(btnDevices, edIPAddr);
    setTabOrder(edIPAddr, btnSetFilter);
    setTabOrder(btnSetFilter, lbMAC);
    setTabOrder(lbMAC, lbIP);
    Describe(lbMAC, tr("Addresses"),
             tr("Hardware addresses seen on the network; bold: had more than one IP, red: changed "
                "within a day"));
    Describe(lbIP, tr("IP history"),
             tr("The IPs of the selected address, newest first, with the time each was first seen"));
    Describe(edIPAddr, tr("IP-address filter"),
             tr("Lists only addresses that had an IP containing this text, or whose hardware address, "
                "name or maker contains it"));
    Describe(btnCheck, tr("Check now"), tr("Reads the network's address table now"));
    Describe(btnDevices, tr("Devices"), tr("Opens the Devices window, with every device's state and maker"));
    Describe(btnSetFilter, tr("Set filter"), tr("Lists the addresses that match the filter"));
    MakeMenus(settings.ShowNames);

    connect(btnCheck, &QPushButton::clicked, &watch_, &TWatch::CheckNow);
    connect(btnSetFilter, &QPushButton::clicked, this, &TMainForm::ApplyFilter);
    connect(edIPAddr, &QLineEdit::returnPressed, this, &TMainForm::ApplyFilter);
    // The list narrows as the user types; Enter and "Set filter" apply it as before.
    connect(edIPAddr, &QLineEdit::textChanged, this, &TMainForm::ApplyFilter);
    connect(lbMAC->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        ShowIPHistory();
        emit SelectionChanged(QString::fromStdString(SelectedAddress()));
    });

    connect(&watch_, &TWatch::Loaded, this, &TMainForm::ShowMACList);
    // The rows point at the history's items, some of which are gone.
    connect(&watch_, &TWatch::HistoryShrunk, this, &TMainForm::ShowMACList);
    connect(&watch_, &TWatch::DevicesChanged, this, [this](TDeviceChanges what) {
        if (what & (EDeviceChange::Names | EDeviceChange::AutoNames))
            ShowMACList();
        if (what & EDeviceChange::IPv6)
            ShowIPHistory();
        if (what & EDeviceChange::Makers) {
            macRows_->SetMakers(watch_.Makers());
            if (!nameFilter_.isEmpty())
                ShowMACList();
        }
    });
    connect(&watch_, &TWatch::Checked, this, [this](const TCheckReport& report) {
        if (report.Sorted)
            ShowMACList();
    });
    connect(&watch_, &TWatch::CheckStarted, this, [this] {
        const bool focused = btnCheck->hasFocus();
        btnCheck->setEnabled(false);
        focusTakenFromCheck_ = focused ? QApplication::focusWidget() : nullptr;
    });
    connect(&watch_, &TWatch::CheckFinished, this, [this] {
        btnCheck->setEnabled(true);
        // Disabling the button moved the focus on; it comes back unless the user has moved it since.
        if (focusTakenFromCheck_ != nullptr && QApplication::focusWidget() == focusTakenFromCheck_)
            btnCheck->setFocus();
        focusTakenFromCheck_ = nullptr;
    });
    // A check that ends without its report failed with the error told just before; a good one takes that away.
    connect(&watch_, &TWatch::CheckStarted, this, [this] { checkSucceeded_ = false; });
    connect(&watch_, &TWatch::Checked, this, [this] {
        checkSucceeded_ = true;
        errors_->CheckSucceeded();
    });
    connect(&watch_, &TWatch::CheckFinished, this, [this] {
        if (!checkSucceeded_)
            errors_->CheckFailed();
    });
    connect(&watch_, &TWatch::Failed, this, &TMainForm::ShowError);
    connect(&watch_, &TWatch::Checked, this, [this](const TCheckReport& report) {
        if (report.SkippedRows == 0)
            return;
        lbStatus->setText(tr("Listing rows skipped: %1").arg(report.SkippedRows));
        lbStatus->setToolTip(
            tr("Rows of the capture listing whose IP is not four numbers or whose hardware address "
               "is not six hexadecimal pairs are not recorded"));
    });
    connect(&watch_, &TWatch::NewAddressesIgnored, this, [this](quint64 total) {
        lbStatus->setText(tr("Too many new addresses: %1 ignored").arg(total));
        lbStatus->setToolTip(
            tr("A device may be flooding the network with forged addresses; new ones past the "
               "listener's limit are not recorded"));
    });
    connect(&watch_, &TWatch::FramesDropped, this, [this](quint64 total) {
        lbStatus->setText(tr("Listener missed %1 frames").arg(total));
        lbStatus->setToolTip(
            tr("The network brought frames faster than the listener's receive rings hold them; raise ringMB "
               "under [listener] in the settings file"));
    });
    connect(&watch_, &TWatch::ListenerUnavailable, this, [this](const QString& reason) {
        lbStatus->setText(tr("Kernel table only"));
        // The listener's line stays as it printed it, on a line of its own after the translated text.
        lbStatus->setToolTip(
            PlainTip(tr("Devices this computer does not talk to are not seen. The listener said:") + u'\n' + reason));
    });
    // A store busy with another program is one line here, not a message at every check.
    connect(&watch_, &TWatch::StoreStatus, this, [this](const QString& text) {
        if (text.isEmpty() && lbStatus->property("store").toBool())
            lbStatus->clear();
        lbStatus->setProperty("store", !text.isEmpty());
        if (!text.isEmpty()) {
            lbStatus->setText(text);
            lbStatus->setToolTip({});
        }
    });
    tmLearning->setObjectName("tmLearning");
    tmLearning->setSingleShot(true);
    connect(&watch_, &TWatch::StoreReady, this, &TMainForm::ShowLearning);
    connect(&watch_, &TWatch::CheckFinished, this, &TMainForm::ShowLearning);
    connect(&watch_, &TWatch::DevicesChanged, this, &TMainForm::ShowLearning);
    connect(tmLearning, &QTimer::timeout, this, &TMainForm::ShowLearning);
    // The designed size at 96 dots per inch, grown with the screen's so it is not tiny on a dense one,
    // and wide enough for the panel's row and a name beside each address beside whole IP lines.
    const double scale = std::max(1.0, (screen() != nullptr ? screen()->logicalDotsPerInch() : 96.0) / 96.0);
    const int ipWidth = IPListWidth(lbIP);
    const QFontMetrics list(lbMAC->font());
    const int named = TMACRowDelegate::NameColumn(list) + list.horizontalAdvance(QString(NameRoom, u'0')) +
                      2 * lbMAC->frameWidth() + 8;
    const int width = std::max(
        {static_cast<int>(419 * scale), Panel1->minimumSizeHint().width(), named + Splitter1->handleWidth() + ipWidth});
    resize(width, static_cast<int>(205 * scale) + mbMain->sizeHint().height());
    Splitter1->setSizes({width - ipWidth - Splitter1->handleWidth(), ipWidth});
    btnCheck->setEnabled(!watch_.Checking());
    if (watch_.Started())
        ShowMACList();
    ShowLearning();
    restoreGeometry(settings.Geometry);
    Splitter1->restoreState(settings.Splitter);
    FitToScreen(*this);
}

TMainForm::~TMainForm() = default;

void TMainForm::ShowCentralProblem(const QString& text)
{
    // An outage is one line for as long as it lasts; the sending goes on by itself once it ends.
    if (text.isEmpty()) {
        if (lbStatus->property("central").toBool())
            lbStatus->clear();
        lbStatus->setProperty("central", false);
        return;
    }
    lbStatus->setProperty("central", true);
    lbStatus->setText(tr("Central store: %1").arg(text.section(u'\n', 0, 0)));
    lbStatus->setToolTip(PlainTip(text));
}

void TMainForm::ShowAlertProblems(const QStringList& lines)
{
    if (lines.isEmpty()) {
        if (lbStatus->property("alerts").toBool())
            lbStatus->clear();
        lbStatus->setProperty("alerts", false);
        return;
    }
    lbStatus->setProperty("alerts", true);
    lbStatus->setText(lines.front());
    lbStatus->setToolTip(PlainTip(lines.join(u'\n')));
}

void TMainForm::ShowListenerOff()
{
    lbStatus->setText(tr("Listener off"));
    lbStatus->setToolTip(
        tr("Only devices this computer talks to are seen; Tools, Settings…, Listener turns the "
           "listener on"));
}

void TMainForm::ShowRestartNeeded()
{
    lbStatus->setText(tr("Takes effect at the next start"));
    lbStatus->setToolTip(
        tr("The name lookup, the listener and the many networks' settings are read as the program "
           "starts"));
}

void TMainForm::ShowSettingProblems(const QStringList& problems)
{
    if (problems.isEmpty())
        return;
    lbStatus->setText(problems.front());
    // The values are the user's own text; a tooltip would take markup in them as rich text.
    lbStatus->setToolTip(Qt::convertFromPlainText(problems.join(u'\n'), Qt::WhiteSpaceNormal));
}

void TMainForm::ShowLearning()
{
    const std::optional<TLearningLine> line = LearningLine(watch_, static_cast<TUnixTime>(std::time(nullptr)));
    if (!line) {
        lbLearning->setProperty("whole", QString());
        lbLearning->clear();
        lbLearning->hide();
        lbWWW->show();
        return;
    }
    lbLearning->setProperty("whole", line->Text);
    ElideLearning();
    lbLearning->show();
    // The web address steps aside for the count while it lasts; About names it too.
    lbWWW->hide();
    tmLearning->start(line->RefreshMilliseconds);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Again now that the frame and the fonts are known.
    if (!event->spontaneous())
        FitToScreen(*this);
    emit VisibilityChanged(true);
}

void TMainForm::hideEvent(QHideEvent* event)
{
    // Saved as the window hides, which closing does too, so the next start opens it as it was.
    if (!event->spontaneous())
        emit LayoutChanged(saveGeometry(), Splitter1->saveState());
    QWidget::hideEvent(event);
    emit VisibilityChanged(false);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The owner's function decides whether closing only hides the window. Ignoring the event keeps
    // the window alive, and hide then runs hideEvent, which saves the layout. Without a function,
    // or when it returns false, the window really closes and Closed is sent.
    if (closeHides_ && closeHides_()) {
        event->ignore();
        hide();
        return;
    }
    QWidget::closeEvent(event);
    emit Closed();
}

void TMainForm::ShowError(const QString& text)
{
    errors_->Show(text);
}

void TMainForm::ShowMACList()
{
    // The selected address and the scroll position stay, so a new device never takes them away.
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    const TMACItem* selectedItem = selected.isEmpty() ? nullptr : &macRows_->Item(selected.front().row());
    const int scrolled = lbMAC->verticalScrollBar()->value();
    macRows_->Refill(watch_.History().MACList(), Filter.View(), nameFilter_);
    const int row = macRows_->RowOf(selectedItem);
    if (row >= 0) {
        const QSignalBlocker keepIPList(lbMAC->selectionModel());
        lbMAC->selectionModel()->select(macRows_->index(row), QItemSelectionModel::ClearAndSelect);
        lbMAC->selectionModel()->setCurrentIndex(macRows_->index(row), QItemSelectionModel::NoUpdate);
    }
    // The IP list follows: empty once its address is no longer listed.
    ShowIPHistory();
    if (selectedItem != nullptr && row < 0)
        emit SelectionChanged({});
    lbMAC->verticalScrollBar()->setValue(scrolled);
    lbNoMatch->setVisible(macRows_->rowCount() == 0 && !nameFilter_.isEmpty());
}

void TMainForm::SelectAddress(std::string_view mac)
{
    // An address the history does not hold is ignored, and the window is not brought up for it.
    const long index = watch_.History().MACList().IndexOf(mac);
    if (index < 0)
        return;
    const TMACItem* item = &watch_.History().MACList()[static_cast<std::size_t>(index)];
    // The address is in the history but the filter hides it. Clearing the field and applying it
    // lists every item, so the row can be found below; it has to be looked up after that refill.
    if (macRows_->RowOf(item) < 0) {
        edIPAddr->clear();
        ApplyFilter();
    }
    const QModelIndex row = macRows_->index(macRows_->RowOf(item));
    // Selecting the row sends selectionChanged, which fills the IP list.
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

void TMainForm::ApplyFilter()
{
    Filter = IPText(ToShortText(edIPAddr->text().left(15)));
    nameFilter_ = edIPAddr->text();
    ShowMACList();
}

void TMainForm::ShowIPHistory()
{
    ipLines_->clear();
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    const std::optional<std::uint64_t> mac = ParseMAC(SelectedAddress());
    miName->setEnabled(!selected.isEmpty() && mac.has_value());
    if (selected.isEmpty())
        return;
    const auto entries = macRows_->Item(selected.front().row()).IPs.Entries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        auto* line = new QStandardItem(DetailLine(*entry));
        line->setData(FromShortText(WithoutTrailingBlanks(entry->IP.View())), IPRole);
        ipLines_->appendRow(line);
    }
    const std::vector<TStoredAddress6> addresses = mac ? watch_.Neighbours6().Of(*mac) : std::vector<TStoredAddress6>();
    if (addresses.empty())
        return;
    // The IPv6 part under the history, with a heading that cannot be chosen or copied.
    auto* heading = new QStandardItem(tr("IPv6 addresses"));
    heading->setFlags(Qt::ItemIsEnabled);
    QFont bold = lbIP->font();
    bold.setBold(true);
    heading->setFont(bold);
    ipLines_->appendRow(heading);
    const TUnixTime now = std::time(nullptr);
    for (const TStoredAddress6& address : addresses) {
        auto* line = new QStandardItem(IPv6Line(address));
        line->setData(QString::fromStdString(FormatIPv6(address.IP)), IPRole);
        // Not seen for a day: likely a temporary address the device has let go.
        if (now - address.LastSeen > 24 * 3600)
            line->setForeground(lbIP->palette().brush(QPalette::Disabled, QPalette::Text));
        ipLines_->appendRow(line);
    }
}

void TMainForm::BringToFront()
{
    ShowInFront(*this);
}

void TMainForm::ElideLearning()
{
    const QString whole = lbLearning->property("whole").toString();
    lbLearning->setText(lbLearning->fontMetrics().elidedText(whole, Qt::ElideRight, lbLearning->width()));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbLearning && event->type() == QEvent::Resize)
        ElideLearning();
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
            QDesktopServices::openUrl(QUrl(QString::fromLatin1(AuthorWebAddress)));
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace brellion
