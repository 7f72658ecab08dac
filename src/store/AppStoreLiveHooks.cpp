// The sample steps of the road dyno and the drag timer, run by the poll loop on every decoded
// OBD speed. Empty until those features land.
#include "store/AppStore.h"

void KLAppStore::dynoSampleStep(const QDateTime &, double, double) {}

void KLAppStore::dragObdSampleStep(const QDateTime &, double) {}
