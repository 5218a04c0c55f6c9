#include "settingsdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

#include "alertspage.h"
#include "noticeplan.h"

namespace brellion {
namespace {

template <typename Widget>
Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

// A page's note on when what it sets takes effect.
QLabel* Note(const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    return note;
}

QString NextStart()
{
    return TSettingsDialog::tr("Takes effect at the next start.");
}

QString KindText(ENoticeKind kind)
{
    switch (kind) {
    case ENoticeKind::NewDevice:
        return TSettingsDialog::tr("New devices");
    case ENoticeKind::IPChange:
        return TSettingsDialog::tr("A device changed its IP");
    case ENoticeKind::Presence:
        return TSettingsDialog::tr("Devices you watch leave or come back");
    case ENoticeKind::Spoofing:
        return TSettingsDialog::tr("Conflicts and possible spoofing (gateway, IPv6 routers)");
    case ENoticeKind::Flood:
        return TSettingsDialog::tr("Floods of new addresses");
    }
    return {};
}

QStringList Items(const QString& text)
{
    QStringList items = text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    items.removeDuplicates();
    return items;
}

}  // namespace

TSettingsDialog::TSettingsDialog(const TUserSettings& settings, TCheck check, QWidget* parent)
    : QDialog(parent),
      check_(std::move(check)),
      tabs(Named(new QTabWidget(this), "tabs")),
      cbStartAtLogin(Named(new QCheckBox(tr("Start at login, in the background"), this), "cbStartAtLogin")),
      sbAwayMinutes(Named(new QSpinBox(this), "sbAwayMinutes")),
      cbLookUpDNS(Named(new QCheckBox(tr("Look up device names in DNS"), this), "cbLookUpDNS")),
      cbNotices(Named(new QCheckBox(tr("Show notices on the desktop"), this), "cbNotices")),
      cbListener(Named(new QCheckBox(tr("Listen for devices this computer does not talk to"), this), "cbListener")),
      edInterfaces(Named(new QLineEdit(this), "edInterfaces")),
      edSite(Named(new QLineEdit(this), "edSite")),
      edCentral(Named(new QLineEdit(this), "edCentral")),
      edMQTT(Named(new QLineEdit(this), "edMQTT")),
      edCredentials(Named(new QLineEdit(this), "edCredentials")),
      edEventCommand(Named(new QLineEdit(this), "edEventCommand")),
      alerts_(new TAlertsPage(settings.AlertChannels, settings.AlertCredentials, tabs)),
      lbProblems(Named(new QLabel(this), "lbProblems"))
{
    setWindowTitle(tr("Settings"));
    setObjectName("dlgSettings");
    // Four pages fit side by side: the dialog grows to its tabs' titles in any language rather than
    // cutting the last one behind scroll arrows.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);

    auto* general = Named(new QWidget(tabs), "pgGeneral");
    auto* generalForm = new QFormLayout(general);
    generalForm->addRow(cbStartAtLogin);
    sbAwayMinutes->setRange(0, 365 * 24 * 60);
    sbAwayMinutes->setSuffix(tr(" min"));
    sbAwayMinutes->setSpecialValueText(tr("never"));
    sbAwayMinutes->setToolTip(tr("A device unheard this long is gone; a device's own away time comes first"));
    generalForm->addRow(tr("Default away time:"), sbAwayMinutes);
    generalForm->addRow(cbLookUpDNS);
    generalForm->addRow(Note(tr("The name lookup takes effect at the next start; the rest at once."), general));
    tabs->addTab(general, tr("General"));

    auto* notices = Named(new QWidget(tabs), "pgNotices");
    auto* noticesLayout = new QVBoxLayout(notices);
    noticesLayout->addWidget(cbNotices);
    auto* kinds = new QGroupBox(tr("Tell me of"), notices);
    auto* kindsLayout = new QVBoxLayout(kinds);
    for (const ENoticeKind kind : NoticeKinds) {
        const char* name = NoticeKindName(kind).data();
        auto* box = new QCheckBox(KindText(kind), kinds);
        box->setObjectName(QStringLiteral("cbKind_") + QString::fromLatin1(name));
        box->setChecked(!settings.NoticesOff.contains(QString::fromLatin1(name)));
        kindsLayout->addWidget(box);
        noticeKinds_.emplace_back(name, box);
    }
    noticesLayout->addWidget(kinds);
    noticesLayout->addWidget(Note(tr("Takes effect at once."), notices));
    noticesLayout->addStretch();
    connect(cbNotices, &QCheckBox::toggled, kinds, &QWidget::setEnabled);
    tabs->addTab(notices, tr("Notices"));

    auto* listener = Named(new QWidget(tabs), "pgListener");
    auto* listenerForm = new QFormLayout(listener);
    listenerForm->addRow(cbListener);
    edInterfaces->setPlaceholderText(tr("every interface"));
    edInterfaces->setToolTip(tr("Interface names such as eth0 or wlan0, parted by commas or blanks"));
    listenerForm->addRow(tr("Interfaces:"), edInterfaces);
    listenerForm->addRow(Note(NextStart(), listener));
    connect(cbListener, &QCheckBox::toggled, edInterfaces, &QWidget::setEnabled);
    tabs->addTab(listener, tr("Listener"));

    auto* networks = Named(new QWidget(tabs), "pgNetworks");
    auto* networksForm = new QFormLayout(networks);
    edSite->setPlaceholderText(tr("this computer's name"));
    networksForm->addRow(tr("Site name:"), edSite);
    edCentral->setPlaceholderText(QStringLiteral("host=db.example dbname=brellion user=site"));
    edCentral->setToolTip(
        tr("A PostgreSQL connection string without a password; the password goes in "
           "~/.pgpass or the file PGPASSFILE names"));
    networksForm->addRow(tr("Central store:"), edCentral);
    edMQTT->setPlaceholderText(QStringLiteral("mqtts://broker.example"));
    networksForm->addRow(tr("MQTT broker:"), edMQTT);
    auto* credentials = new QHBoxLayout;
    auto* browse = Named(new QPushButton(tr("Choose…"), networks), "btnCredentials");
    credentials->addWidget(edCredentials, 1);
    credentials->addWidget(browse);
    edCredentials->setToolTip(tr("A file with user:password, mode 0600; the password is never kept in the settings"));
    networksForm->addRow(tr("MQTT credentials file:"), credentials);
    edEventCommand->setToolTip(
        tr("Run without a shell for every event, with the event in its environment (BRELLION_EVENT, "
           "BRELLION_MAC, BRELLION_IP, ...)"));
    networksForm->addRow(tr("Event command:"), edEventCommand);
    networksForm->addRow(Note(NextStart(), networks));
    connect(browse, &QPushButton::clicked, this, &TSettingsDialog::ChooseCredentials);
    tabs->addTab(networks, tr("Many networks"));
    tabs->addTab(alerts_, tr("Alerts"));
    connect(alerts_, &TAlertsPage::TestRequested, this, &TSettingsDialog::TestAlert);

    lbProblems->setTextFormat(Qt::PlainText);
    lbProblems->setWordWrap(true);
    lbProblems->setForegroundRole(QPalette::BrightText);
    lbProblems->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSettingsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(lbProblems);
    layout->addWidget(buttons);

    cbStartAtLogin->setChecked(settings.StartAtLogin);
    sbAwayMinutes->setValue(settings.AwayMinutes);
    cbLookUpDNS->setChecked(settings.LookUpDNS);
    cbNotices->setChecked(settings.NoticesEnabled);
    kinds->setEnabled(settings.NoticesEnabled);
    cbListener->setChecked(settings.ListenerEnabled);
    edInterfaces->setEnabled(settings.ListenerEnabled);
    edInterfaces->setText(settings.ListenerInterfaces.join(QStringLiteral(", ")));
    edSite->setText(settings.Site);
    edCentral->setText(settings.CentralUrl);
    edMQTT->setText(settings.MQTTUrl);
    edCredentials->setText(settings.MQTTCredentials);
    edEventCommand->setText(settings.EventCommand);
}

TUserSettings TSettingsDialog::Settings() const
{
    TUserSettings settings;
    settings.StartAtLogin = cbStartAtLogin->isChecked();
    settings.AwayMinutes = sbAwayMinutes->value();
    settings.LookUpDNS = cbLookUpDNS->isChecked();
    settings.NoticesEnabled = cbNotices->isChecked();
    for (const auto& [name, box] : noticeKinds_)
        if (!box->isChecked())
            settings.NoticesOff << QString::fromLatin1(name);
    settings.ListenerEnabled = cbListener->isChecked();
    settings.ListenerInterfaces = Items(edInterfaces->text());
    settings.Site = edSite->text().trimmed();
    settings.CentralUrl = edCentral->text().trimmed();
    settings.MQTTUrl = edMQTT->text().trimmed();
    settings.MQTTCredentials = edCredentials->text().trimmed();
    settings.EventCommand = edEventCommand->text();
    settings.AlertChannels = alerts_->Channels();
    settings.AlertCredentials = alerts_->Credentials();
    return settings;
}

void TSettingsDialog::accept()
{
    const QStringList problems = check_ ? check_(Settings()) : QStringList();
    if (problems.isEmpty()) {
        QDialog::accept();
        return;
    }
    // Nothing is kept until every value passes; the user sees why and can mend it.
    lbProblems->setText(problems.join(u'\n'));
    lbProblems->show();
}

void TSettingsDialog::TestAlert(int number)
{
    if (!testAlert_) {
        alerts_->ShowAnswer(tr("Test alerts cannot be sent from here."), false);
        return;
    }
    alerts_->ShowAnswer(tr("Sending a test alert through channel %1…").arg(number), true);
    auto answer = std::make_shared<QString>();
    // The thread keeps copies only, so that it may outlive the dialog; its end tells the dialog if it is still there.
    QThread* thread = QThread::create(
        [test = testAlert_, settings = Settings(), number, answer] { *answer = test(settings, number); });
    connect(thread, &QThread::finished, this, [this, answer] { alerts_->ShowAnswer(*answer, false); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TSettingsDialog::ChooseCredentials()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("MQTT credentials file"), edCredentials->text());
    if (!file.isEmpty())
        edCredentials->setText(file);
}

}  // namespace brellion
