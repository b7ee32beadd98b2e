// Fuzzes reading a paper's settings.json from arbitrary bytes: it must never
// crash, hang or recurse without bound, and whatever decodes must be written
// by this program in a form that reads back whole: settings the program
// writes never count as damaged when they are read again.

#include "document/SettingsReading.h"
#include "platform/Json.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace lumivarka;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const package::SettingsReading reading = package::readSettings(bytes);
    if (!reading.decoded)
        return 0;
    const QByteArray written = json::toIndentedBytes(reading.settings.toJson());
    const package::SettingsReading again = package::readSettings(written);
    if (!again.complete || again.settings.toJson() != reading.settings.toJson())
        __builtin_trap();
    return 0;
}
