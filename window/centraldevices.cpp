#include "centraldevices.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "sitedevicesmodel.h"

namespace brellion {

TCentralDevices::TCentralDevices(TCentralReader* reader, QWidget* parent)
    : QWidget(parent),
      reader_(reader),
      model_(new TSiteDevicesModel(this)),
      lbCentral(new QLabel(this)),
      tvSite(new QTableView(this))
{
    lbCentral->setObjectName("lbCentral");
    lbCentral->setTextFormat(Qt::PlainText);
    lbCentral->setWordWrap(true);
    lbCentral->hide();
    tvSite->setObjectName("tvSite");
    tvSite->setAccessibleName(tr("Devices of other sites"));
    tvSite->setModel(model_);
    tvSite->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvSite->setSelectionMode(QAbstractItemView::SingleSelection);
    tvSite->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSite->setSortingEnabled(true);
    tvSite->sortByColumn(TSiteDevicesModel::StateColumn, Qt::AscendingOrder);
    tvSite->setWordWrap(false);
    tvSite->setContextMenuPolicy(Qt::CustomContextMenu);
    tvSite->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tvSite->verticalHeader()->hide();
    tvSite->horizontalHeader()->setStretchLastSection(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lbCentral);
    layout->addWidget(tvSite, 1);

    reader_->setParent(this);
    connect(reader_, &TCentralReader::Listed, this, &TCentralDevices::ShowRows);
    connect(reader_, &TCentralReader::Failed, this, &TCentralDevices::ShowFailure);
}

void TCentralDevices::SetMakers(std::shared_ptr<const TMakerTable> makers)
{
    reader_->SetMakers(std::move(makers));
}

void TCentralDevices::Show(const TCentralQuery& query)
{
    if (query != query_) {
        query_ = query;
        // Another site's rows must not stand in for the chosen one's while it is read.
        model_->SetRows({});
        lbCentral->hide();
        // With one site chosen the column would repeat the same name in every row.
        tvSite->setColumnHidden(TSiteDevicesModel::SiteColumn, query_.Site.has_value());
    }
    Reread();
}

void TCentralDevices::Reread()
{
    reader_->Read(query_);
}

void TCentralDevices::SetFilter(const QString& filter)
{
    KeepingSelection([&] { model_->SetFilter(filter); });
}

void TCentralDevices::ShowRows(const TCentralQuery& query, const QStringList& sites,
                               const std::vector<TDeviceListingRow>& rows)
{
    // Passed on before the query is compared, so even an outdated answer brings the list of sites
    // up to date.
    emit SitesListed(sites);
    // A read asked for before the choice changed.
    if (query != query_)
        return;
    lbCentral->hide();
    // The columns are fitted only when the table was empty before; later reads leave alone the
    // widths the user has set.
    const bool first = model_->rowCount() == 0;
    KeepingSelection([&] { model_->SetRows(rows); });
    if (first)
        tvSite->resizeColumnsToContents();
}

void TCentralDevices::ShowFailure(const TCentralQuery& query, const QString& text)
{
    if (query != query_)
        return;
    lbCentral->setText(tr("The central store could not be read: %1").arg(text));
    lbCentral->show();
}

void TCentralDevices::KeepingSelection(const std::function<void()>& change)
{
    const QModelIndex current = tvSite->currentIndex();
    // The key must be taken before the change, while the row number still fits it. current is a
    // plain copy, so afterwards it still tells whether there was a row to select again.
    const TSiteDevicesModel::TKey key = model_->Key(current.row());
    change();
    if (!current.isValid())
        return;
    // A device that is gone or filtered out gives a negative row and is not selected again.
    if (const int row = model_->RowOf(key); row >= 0)
        tvSite->setCurrentIndex(model_->index(row, std::max(current.column(), 0)));
}

}  // namespace brellion
