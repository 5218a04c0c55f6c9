#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "centralreader.h"

class QLabel;
class QTableView;

namespace brellion {

class TMakerTable;
class TSiteDevicesModel;

// Other sites' devices as the central store holds them: a read-only table under a line that tells
// why the last read failed, while the rows read before stay.
class TCentralDevices final : public QWidget {
    Q_OBJECT

public:
    // Takes the reader, which the program made for the central store.
    explicit TCentralDevices(TCentralReader* reader, QWidget* parent = nullptr);

    TSiteDevicesModel* Model() const { return model_; }
    QTableView* Table() const { return tvSite; }
    void SetMakers(std::shared_ptr<const TMakerTable> makers);
    // Reads what the query asks and shows its devices from then on; a query of the sites alone shows none.
    void Show(const TCentralQuery& query);
    // Reads the shown query again.
    void Reread();
    void SetFilter(const QString& filter);

signals:
    // The names of the sites the central store holds, after each read.
    void SitesListed(const QStringList& sites);

private:
    void ShowRows(const TCentralQuery& query, const QStringList& sites, const std::vector<TDeviceListingRow>& rows);
    void ShowFailure(const TCentralQuery& query, const QString& text);
    // Makes the change to the model with the selected row, by its site and address, staying selected.
    void KeepingSelection(const std::function<void()>& change);

    TCentralReader* reader_;
    TSiteDevicesModel* model_;
    QLabel* lbCentral;
    QTableView* tvSite;
    TCentralQuery query_;
};

}  // namespace brellion
