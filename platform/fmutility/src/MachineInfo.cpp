#include "fmutility/MachineInfo.h"

#include <systemd/sd-id128.h>

namespace FmUtility {
namespace minfo {

namespace {

// This application's id for systemd's app-specific machine ids, generated
// once with `systemd-id128 new`: 19b11606-96e0-4c39-86e0-6233db822416. Every
// build must use the same value, or the machine's identifier changes.
constexpr sd_id128_t kApplicationId = {
    {0x19, 0xb1, 0x16, 0x06, 0x96, 0xe0, 0x4c, 0x39, 0x86, 0xe0, 0x62, 0x33, 0xdb, 0x82, 0x24, 0x16}};

}  // namespace

std::string getGlobalMid() {
    // libsystemd keys an HMAC-SHA256 of the application id with the machine
    // id (/etc/machine-id) and keeps 128 bits of it, so the machine id cannot
    // be read back from the result and other applications get other values.
    sd_id128_t id{};
    if (sd_id128_get_machine_app_specific(kApplicationId, &id) < 0) {
        // No machine id (for example a container without /etc/machine-id).
        // There is no other per-machine secret to derive from, so report
        // "unknown" instead of an identifier that would not be stable.
        return std::string();
    }
    char text[SD_ID128_STRING_MAX] = {};
    sd_id128_to_string(id, text);
    return std::string(text);
}

}  // namespace minfo
}  // namespace FmUtility
