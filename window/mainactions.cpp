// The main form's popup menus and what their actions do.
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "appid.h"
#include "errorreport.h"
#include "export.h"
#include "macaddress.h"
#include "maclistmodel.h"
#include "mainform.h"
#include "namedialog.h"
#include "qttext.h"
#include "shorttext.h"
#include "watch.h"

namespace brellion {

void TMainForm::MakeMenus(bool showNames)
{
    // The menu key and Shift+F10 open the popup menu of the focused list at its current row.
    auto* miMenuKey = new QAction(this);
    miMenuKey->setObjectName("miMenuKey");
    miMenuKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    miMenuKey->setShortcutContext(Qt::WidgetShortcut);
    lbMAC->addAction(miMenuKey);
    lbIP->addAction(miMenuKey);
    connect(miMenuKey, &QAction::triggered, this, [this] {
        QListView* list = lbIP->hasFocus() ? lbIP : lbMAC;
        const QRect row = list->visualRect(list->currentIndex());
        OpenPopupMenu(list->viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0)));
    });

    pm->addAction(miCopy);
    pm->addAction(miCopyName);
    pm->addAction(miName);
    pm->addAction(miTell);
    pm->addAction(miShowNames);
    pm->addSeparator();
    pm->addAction(miExport);
    pm->addAction(miImportNames);
    pm->insertAction(miCopyName, miCopyIP);
    pmIP->addAction(miCopy);
    pmIP->addAction(miCopyIP);

    // The same actions again in the menu bar, where a user looks for them first.
    mnFile->addAction(miExport);
    mnFile->addAction(miImportNames);
    mnView->addAction(miShowNames);
    mnDevice->addAction(miName);
    mnDevice->addAction(miTell);
    mnDevice->addSeparator();
    mnDevice->addAction(miCopyAddress);
    mnDevice->addAction(miCopyIP);
    mnDevice->addAction(miCopyName);
    mnTools->addAction(miCheck);
    mnTools->addAction(miSettings);
    mnHelp->addAction(miAbout);
    miCheck->setShortcut(Qt::Key_F5);
    miFind->setShortcut(QKeySequence::Find);
    addAction(miFind);
    connect(mnDevice, &QMenu::aboutToShow, this, &TMainForm::UpdateDeviceActions);
    connect(miCheck, &QAction::triggered, &watch_, &TWatch::CheckNow);
    connect(miSettings, &QAction::triggered, this, &TMainForm::SettingsRequested);
    connect(miAbout, &QAction::triggered, this, &TMainForm::ShowAbout);
    connect(miFind, &QAction::triggered, this, [this] {
        edIPAddr->setFocus(Qt::ShortcutFocusReason);
        edIPAddr->selectAll();
    });
    connect(miCopyAddress, &QAction::triggered, this, &TMainForm::CopySelectedAddress);
    connect(miCopyIP, &QAction::triggered, this, &TMainForm::CopySelectedIP);
    miTell->setCheckable(true);
    miShowNames->setCheckable(true);
    miShowNames->setChecked(showNames);
    macRows_->SetShowNames(miShowNames->isChecked());
    miName->setEnabled(false);
    // F2 anywhere in the window, now that the Device menu shows it.
    miName->setShortcut(Qt::Key_F2);

    connect(lbMAC, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { OpenPopupMenu(lbMAC->viewport()->mapToGlobal(at)); });
    connect(lbIP, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { OpenPopupMenu(lbIP->viewport()->mapToGlobal(at)); });
    connect(miCopy, &QAction::triggered, this, &TMainForm::CopySelectedRow);
    connect(miCopyName, &QAction::triggered, this, &TMainForm::CopySelectedName);
    connect(miName, &QAction::triggered, this, &TMainForm::OpenNameDialog);
    connect(miShowNames, &QAction::toggled, this, &TMainForm::SetShowNames);
    connect(miTell, &QAction::triggered, this, &TMainForm::SetTellPresence);
    connect(lbMAC, &QAbstractItemView::doubleClicked, this, &TMainForm::OpenNameDialog);
    connect(miExport, &QAction::triggered, this, &TMainForm::ChooseExport);
    connect(miImportNames, &QAction::triggered, this, &TMainForm::ImportNames);
}

void TMainForm::SetShowNames(bool show)
{
    macRows_->SetShowNames(show);
    emit ShowNamesChanged(show);
}

void TMainForm::AddDesktopActions(const TDesktopActions& actions)
{
    if (actions.Devices != nullptr) {
        mnView->insertAction(miShowNames, actions.Devices);
        mnView->insertSeparator(miShowNames);
        pm->insertAction(miExport, actions.Devices);
        connect(btnDevices, &QPushButton::clicked, actions.Devices, &QAction::trigger);
    }
    btnDevices->setVisible(actions.Devices != nullptr);
    for (QAction* action : {actions.Notify, actions.Mute})
        if (action != nullptr) {
            mnDevice->insertAction(miCopyAddress, action);
            pm->insertAction(miExport, action);
        }
    mnDevice->insertSeparator(miCopyAddress);
    pm->insertSeparator(miExport);
    if (actions.Quit != nullptr) {
        // Not QKeySequence::Quit, which some desktops' key schemes leave empty.
        actions.Quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        mnFile->addSeparator();
        mnFile->addAction(actions.Quit);
    }
}

void TMainForm::UpdateDeviceActions()
{
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    const std::optional<std::uint64_t> mac = ParseMAC(SelectedAddress());
    const bool named = !selected.isEmpty() && !selected.front().data(TMACListModel::NameRole).toString().isEmpty();
    miCopyAddress->setEnabled(!selected.isEmpty());
    miCopyIP->setEnabled(!SelectedIP().isEmpty());
    miCopyName->setEnabled(named);
    miTell->setEnabled(mac.has_value());
    miTell->setChecked(mac && watch_.Presence().TellPresence(*mac));
    // The popup menu hides what does not apply; the Device menu shows it greyed.
    miCopyName->setVisible(true);
    miCopyIP->setVisible(true);
}

void TMainForm::OpenPopupMenu(const QPoint& globalPosition)
{
    PopupTarget = lbMAC->hasFocus() ? lbMAC : lbIP;
    UpdateDeviceActions();
    miCopy->setEnabled(PopupTarget->selectionModel()->hasSelection());
    miCopyName->setVisible(miCopyName->isEnabled());
    miCopyIP->setVisible(miCopyIP->isEnabled());
    (PopupTarget == lbMAC ? pm : pmIP)->popup(globalPosition);
}

void TMainForm::SetTellPresence(bool tell)
{
    const std::optional<std::uint64_t> mac = ParseMAC(SelectedAddress());
    if (!mac)
        return;
    try {
        watch_.SetPresenceWish(*mac, watch_.Presence().AwayMinutes(*mac), tell);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
}

void TMainForm::CopySelectedRow()
{
    const QModelIndexList selected = PopupTarget->selectionModel()->selectedRows();
    // The address list may show a name in place of the address; Copy takes the address.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(
            selected.front().data(PopupTarget == lbMAC ? TMACListModel::AddressRole : Qt::DisplayRole).toString());
}

void TMainForm::CopySelectedName()
{
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected.front().data(TMACListModel::NameRole).toString());
}

void TMainForm::CopySelectedAddress()
{
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected.front().data(TMACListModel::AddressRole).toString());
}

void TMainForm::CopySelectedIP()
{
    if (const QString ip = SelectedIP(); !ip.isEmpty())
        QGuiApplication::clipboard()->setText(ip);
}

QString TMainForm::SelectedIP() const
{
    // The keyboard focus tells which list is meant, as it does for Copy.
    if (lbIP->hasFocus()) {
        const QModelIndexList line = lbIP->selectionModel()->selectedRows();
        return line.isEmpty() ? QString() : line.front().data(IPRole).toString();
    }
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return {};
    const TIPList& ips = macRows_->Item(selected.front().row()).IPs;
    return ips.Count() == 0 ? QString() : FromShortText(WithoutTrailingBlanks(ips.Entries().back().IP.View()));
}

void TMainForm::ShowAbout()
{
    const QString web = QString::fromLatin1(AuthorWebAddress);
    const QString licence = QString::fromLatin1(LicenceName);
    QMessageBox about(QMessageBox::NoIcon, tr("About Brellion"), {}, QMessageBox::Close, this);
    about.setObjectName("dlgAbout");
    about.setIconPixmap(windowIcon().pixmap(64));
    about.setTextFormat(Qt::RichText);
    about.setTextInteractionFlags(Qt::TextBrowserInteraction);
    about.setText(
        QStringLiteral("<h3>Brellion %1</h3><p>%2</p><p><a href=\"%3\">%3</a></p><p>%4</p>")
            .arg(QString::fromLatin1(ApplicationVersion).toHtmlEscaped(),
                 tr("Keeps the history of the IP addresses of every device on the local network.").toHtmlEscaped(),
                 web.toHtmlEscaped(),
                 (licence.isEmpty() ? tr("No licence has been stated for this build.") : tr("Licence: %1").arg(licence))
                     .toHtmlEscaped()));
    about.exec();
}

void TMainForm::OpenNameDialog()
{
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    brellion::OpenNameDialog(watch_, std::string(macRows_->Item(selected.front().row()).MAC().View()), this);
}

void TMainForm::ChooseExport()
{
    QString filter;
    QString file = QFileDialog::getSaveFileName(this, tr("Export"), QStringLiteral("brellion-history.csv"),
                                                tr("CSV (*.csv);;JSON (*.json)"), &filter);
    if (file.isEmpty())
        return;
    if (!ExportFormatOf(QFile::encodeName(file).toStdString()))
        file += filter.contains(u"json") ? QStringLiteral(".json") : QStringLiteral(".csv");
    emit ExportRequested(file);
}

void TMainForm::ImportNames()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Import names"), {}, tr("CSV (*.csv);;All files (*)"));
    if (file.isEmpty())
        return;
    const QStringList problems = watch_.ImportNamesFile(file);
    if (!problems.isEmpty())
        errors_->Show(problems.join(u'\n') + u'\n' + tr("Nothing was imported from %1").arg(file));
}

}  // namespace brellion
