#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "devicename.h"
#include "recognition.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace brellion {

// Names one device: its name, a note of several lines, whether it is known, whether the user
// wants to hear when it leaves or comes back, and its kind (recognised, or chosen by hand). OK
// hands them to save, which raises why they cannot be kept; the dialog closes only once they are kept.
class TNameDialog final : public QDialog {
    Q_OBJECT

public:
    using TSave = std::function<void(const TDeviceName&, bool tellPresence, EKind chosenKind)>;

    // The name field starts with the name the device is shown by, selected when it is not the user's
    // so that typing replaces it.
    // The kind selector offers what was recognised first, then each kind; chosenKind is selected
    // (Unknown for the recognised one).
    TNameDialog(const QString& mac, const TDeviceName& device, const QString& shownName, bool tellPresence,
                const TRecognition& recognised, EKind chosenKind, TSave save, QWidget* parent = nullptr);

    TDeviceName Entry() const;
    bool TellPresence() const;
    EKind ChosenKind() const;
    void accept() override;

private:
    TSave save_;
    QLineEdit* edName;
    QPlainTextEdit* edNote;
    QCheckBox* cbKnown;
    QCheckBox* cbTell;
    QComboBox* cbKind;
    QLabel* lbProblem;
};

class TWatch;

// Opens the name dialog of the device over parent, with the name the device gave itself when the
// user gave none; it saves through the watch.
void OpenNameDialog(TWatch& watch, const std::string& mac, QWidget* parent);

}  // namespace brellion
