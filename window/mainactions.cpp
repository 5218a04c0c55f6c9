// The main form's popup menus and what their actions do.
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>

#include "errorreport.h"
#include "export.h"
#include "macaddress.h"
#include "maclistmodel.h"
#include "mainform.h"
#include "namedialog.h"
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
    pmIP->addAction(miCopy);
    miTell->setCheckable(true);
    miShowNames->setCheckable(true);
    miShowNames->setChecked(showNames);
    macRows_->SetShowNames(miShowNames->isChecked());
    miName->setEnabled(false);
    miName->setShortcut(Qt::Key_F2);
    miName->setShortcutContext(Qt::WidgetShortcut);
    lbMAC->addAction(miName);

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

void TMainForm::AddMenuActions(const QList<QAction*>& actions)
{
    pm->insertActions(miExport, actions);
    pm->insertSeparator(miExport);
}

void TMainForm::OpenPopupMenu(const QPoint& globalPosition)
{
    PopupTarget = lbMAC->hasFocus() ? lbMAC : lbIP;
    miCopy->setEnabled(PopupTarget->selectionModel()->hasSelection());
    const QModelIndexList selected = lbMAC->selectionModel()->selectedRows();
    miCopyName->setVisible(!selected.isEmpty() && !selected.front().data(TMACListModel::NameRole).toString().isEmpty());
    const std::optional<std::uint64_t> mac = ParseMAC(SelectedAddress());
    miTell->setEnabled(mac.has_value());
    miTell->setChecked(mac && watch_.Presence().TellPresence(*mac));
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
