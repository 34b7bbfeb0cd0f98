/*
 * One-shot zlib compression into an area sized for the worst case, with the caller's string
 * replaced only after success.
 */
#include "sox/CompressedSection.h"

#include <zlib.h>

#include <utility>

namespace sox::zip {

bool deflateBytes(std::string_view plain, std::string& out) {
    const uLong plainSize = static_cast<uLong>(plain.size());
    std::string area(compressBound(plainSize), '\0');
    uLongf areaSize = static_cast<uLongf>(area.size());
    if (compress2(reinterpret_cast<Bytef*>(area.data()), &areaSize, reinterpret_cast<const Bytef*>(plain.data()),
                  plainSize, 1) != Z_OK) {
        return false;
    }
    // compress2 has set areaSize to the stream's real length; the unused tail goes.
    area.resize(areaSize);
    out = std::move(area);
    return true;
}

}  // namespace sox::zip
