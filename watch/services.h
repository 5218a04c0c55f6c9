#pragma once

#include <QObject>

namespace brellion {

class TCentralSync;
class TWatch;

// What passes the watch's news on beyond this program, as the settings ask; the desktop and the
// headless collector both run it.
class TServices final : public QObject {
    Q_OBJECT

public:
    explicit TServices(TWatch& watch, QObject* parent = nullptr);
    ~TServices() override;

private:
    TWatch& watch_;
    TCentralSync* central_;
};

}  // namespace brellion
