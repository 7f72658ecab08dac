// Feeds arbitrary stored bytes to the three record readers. A record that reads must write
// (readers take finite numbers only) and read back as itself; anything else aborts.
#include "store/RecordsJson.h"

#include <cstdint>
#include <cstdlib>

namespace {
void require(bool ok)
{
    if (!ok)
        std::abort();
}

template<typename T, typename Reader>
void roundTrip(const QByteArray &bytes, Reader read)
{
    const std::optional<T> value = read(bytes);
    if (!value)
        return;
    const std::optional<QByteArray> written = KLRecordsJson::write(*value);
    require(written.has_value());
    require(read(*written) == value);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    roundTrip<KLDynoParams>(bytes, KLRecordsJson::readDynoParams);
    roundTrip<QList<KLDynoRun>>(bytes, KLRecordsJson::readDynoRuns);
    roundTrip<QList<KLDragRecord>>(bytes, KLRecordsJson::readDragRecords);
    return 0;
}
