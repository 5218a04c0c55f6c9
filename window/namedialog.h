#pragma once

#include <QDialog>
#include <functional>

#include "devicename.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace brellion {

// Names one device: its name, a note of several lines and whether it is known. OK hands the entry
// to save, which raises why it cannot be kept; the dialog closes only once it is kept.
class TNameDialog final : public QDialog {
    Q_OBJECT

public:
    using TSave = std::function<void(const TDeviceName&)>;

    TNameDialog(const QString& mac, const TDeviceName& device, TSave save, QWidget* parent = nullptr);

    TDeviceName Entry() const;
    void accept() override;

private:
    TSave save_;
    QLineEdit* edName;
    QPlainTextEdit* edNote;
    QCheckBox* cbKnown;
    QLabel* lbProblem;
};

}  // namespace brellion
