#include "devicepage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

#include "datetime.h"
#include "ipv6.h"
#include "ipv6text.h"
#include "macaddress.h"
#include "presencestrip.h"
#include "presencetext.h"
#include "qttext.h"
#include "shownname.h"
#include "staychart.h"

namespace brellion {

namespace {

QString EventWord(EEventKind kind)
{
    switch (kind) {
    case EEventKind::NewDevice:
        return TDevicePage::tr("new device");
    case EEventKind::IPChange:
        return TDevicePage::tr("IP changed");
    case EEventKind::Gone:
        return TDevicePage::tr("gone");
    case EEventKind::Back:
        return TDevicePage::tr("back");
    case EEventKind::GatewayChanged:
        return TDevicePage::tr("gateway changed hands");
    case EEventKind::Conflict:
        return TDevicePage::tr("IP conflict");
    case EEventKind::Flood:
        return TDevicePage::tr("flood of new addresses");
    case EEventKind::NewRouter:
        break;
    }
    return TDevicePage::tr("new IPv6 router");
}

QTreeWidgetItem* Section(QTreeWidget* tree, const QString& title, int count)
{
    auto* section = new QTreeWidgetItem(tree, {QStringLiteral("%1 (%2)").arg(title).arg(count)});
    section->setFirstColumnSpanned(true);
    section->setExpanded(true);
    return section;
}

}  // namespace

TDevicePage::TDevicePage(QMenu* awayMenu, QWidget* parent)
    : QWidget(parent),
      lbTitle(new QLabel(this)),
      lbNote(new QLabel(this)),
      pbName(new QPushButton(tr("Name…"), this)),
      cbKnown(new QCheckBox(tr("Known"), this)),
      tbAway(new QToolButton(this)),
      pbWake(new QPushButton(tr("Wake"), this)),
      pbOpen(new QPushButton(tr("Open in browser"), this)),
      pbForget(new QPushButton(tr("Forget device…"), this)),
      stays_(new TStayChart(this)),
      strip_(new TPresenceStrip(this)),
      twFacts(new QTreeWidget(this))
{
    setObjectName("DevicePage");
    lbTitle->setObjectName("lbTitle");
    lbTitle->setTextFormat(Qt::PlainText);
    lbTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = lbTitle->font();
    bold.setBold(true);
    lbTitle->setFont(bold);
    lbNote->setObjectName("lbNote");
    lbNote->setTextFormat(Qt::PlainText);
    lbNote->setWordWrap(true);
    lbNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pbName->setObjectName("pbName");
    cbKnown->setObjectName("cbKnown");
    tbAway->setObjectName("tbAway");
    tbAway->setText(tr("Away time"));
    tbAway->setMenu(awayMenu);
    tbAway->setPopupMode(QToolButton::InstantPopup);
    pbWake->setObjectName("pbWake");
    pbWake->setToolTip(tr("Sends a Wake-on-LAN packet to the device's network"));
    pbOpen->setObjectName("pbOpen");
    pbOpen->setToolTip(tr("Opens the device's web page, if it serves one"));
    pbForget->setObjectName("pbForget");
    stays_->setObjectName("stays");
    strip_->setObjectName("strip");
    twFacts->setObjectName("twFacts");
    twFacts->setAccessibleName(tr("About this device"));
    twFacts->setColumnCount(3);
    twFacts->setHeaderLabels({tr("What"), tr("Detail"), tr("When")});
    twFacts->setRootIsDecorated(false);
    twFacts->setUniformRowHeights(true);
    twFacts->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbTitle);
    layout->addWidget(lbNote);
    // Two rows, so that the page stays narrow beside the table.
    for (const auto& row : {std::initializer_list<QWidget*>{pbName, cbKnown, tbAway},
                            std::initializer_list<QWidget*>{pbWake, pbOpen, pbForget}}) {
        auto* actions = new QHBoxLayout;
        for (QWidget* action : row)
            actions->addWidget(action);
        actions->addStretch(1);
        layout->addLayout(actions);
    }
    layout->addWidget(new QLabel(tr("Stays over the last 30 days"), this));
    layout->addWidget(stays_);
    layout->addWidget(strip_);
    layout->addWidget(twFacts, 1);

    connect(pbName, &QPushButton::clicked, this, &TDevicePage::NameRequested);
    connect(cbKnown, &QCheckBox::clicked, this, &TDevicePage::KnownChosen);
    connect(pbForget, &QPushButton::clicked, this, &TDevicePage::ForgetRequested);
    connect(pbWake, &QPushButton::clicked, this, &TDevicePage::WakeRequested);
    connect(pbOpen, &QPushButton::clicked, this, &TDevicePage::OpenRequested);
    Clear();
}

void TDevicePage::EnableActions(bool device, bool ipv4)
{
    for (QWidget* action : std::initializer_list<QWidget*>{pbName, cbKnown, tbAway, pbForget})
        action->setEnabled(device);
    pbWake->setEnabled(device);
    pbOpen->setEnabled(ipv4);
}

void TDevicePage::Clear()
{
    lbTitle->setText(tr("No device chosen"));
    lbNote->clear();
    lbNote->hide();
    cbKnown->setChecked(false);
    twFacts->clear();
    stays_->SetStays({}, 0, 0);
    strip_->Clear();
    EnableActions(false, false);
}

void TDevicePage::Show(const TDeviceFacts& facts, const QString& name, const QString& maker, TUnixTime now)
{
    const QString address = QString::fromStdString(FormatMAC(facts.MAC));
    QStringList title{name.isEmpty() ? address : name};
    if (!name.isEmpty())
        title << address;
    if (!maker.isEmpty())
        title << maker;
    lbTitle->setText(title.join(QStringLiteral(" · ")));
    const QString note = FromUTF8(facts.Given.Note);
    lbNote->setText(note);
    lbNote->setVisible(!note.isEmpty());
    cbKnown->setChecked(facts.Given.Known);

    twFacts->clear();
    QTreeWidgetItem* names =
        Section(twFacts, tr("Names"), static_cast<int>(facts.Heard.size()) + !facts.Given.Name.empty());
    if (!facts.Given.Name.empty())
        new QTreeWidgetItem(names, {FromUTF8(facts.Given.Name), tr("given by you"), QString()});
    for (const THeardName& heard : facts.Heard)
        new QTreeWidgetItem(
            names, {MarkedName(FromUTF8(heard.Name)), NameSourceName(heard.Source), LocalTimeText(heard.HeardAt)});
    QTreeWidgetItem* ipv4 = Section(twFacts, tr("IPv4 history"), static_cast<int>(facts.IPv4.size()));
    // The newest first, as the table shows the newest.
    for (auto entry = facts.IPv4.rbegin(); entry != facts.IPv4.rend(); ++entry)
        new QTreeWidgetItem(ipv4,
                            {QString::fromStdString(entry->IP),
                             facts.Addresses.size() > 1 ? QString::fromStdString(FormatMAC(entry->MAC)) : QString(),
                             tr("first seen %1").arg(QString::fromLocal8Bit(DateTimeToStr(entry->FirstSeen)))});
    QTreeWidgetItem* ipv6 = Section(twFacts, tr("IPv6 addresses"), static_cast<int>(facts.IPv6.size()));
    for (const TStoredAddress6& address6 : facts.IPv6)
        new QTreeWidgetItem(
            ipv6,
            {QString::fromStdString(FormatIPv6(address6.IP)),
             address6.Router
                 ? tr("%1, %2, router").arg(IPv6ScopeText(address6.Scope), IPv6IdentifierText(address6.Identifier))
                 : tr("%1, %2").arg(IPv6ScopeText(address6.Scope), IPv6IdentifierText(address6.Identifier)),
             tr("first seen %1").arg(LocalTimeText(address6.FirstSeen))});
    QTreeWidgetItem* events = Section(twFacts, tr("Events"), static_cast<int>(facts.Events.size()));
    for (const TJournalEvent& event : facts.Events) {
        // An IP change keeps the old IP as its detail.
        const bool change = event.Event.Kind == EEventKind::IPChange && !event.Event.Detail.empty();
        QStringList detail;
        for (const std::string* part : change ? std::array{&event.Event.Detail, &event.Event.IP}
                                              : std::array{&event.Event.IP, &event.Event.Detail})
            if (!part->empty())
                detail << FromUTF8(*part);
        new QTreeWidgetItem(
            events, {EventWord(event.Event.Kind), detail.join(change ? QStringLiteral(" → ") : QStringLiteral("  ")),
                     LocalTimeText(event.Event.Time)});
    }

    stays_->SetStays(facts.Stays, now - static_cast<TUnixTime>(StayDays) * 86400, now);
    strip_->SetIntervals(facts.Stays, now);
    EnableActions(true, !facts.IPv4.empty());
}

}  // namespace brellion
