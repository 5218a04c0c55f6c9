#include "services.h"

#include "watch.h"

namespace brellion {

TServices::TServices(TWatch& watch, QObject* parent) : QObject(parent), watch_(watch) {}

TServices::~TServices() = default;

}  // namespace brellion
