#include "sox/CompressedSection.h"

#include <zlib.h>

#include <algorithm>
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
    area.resize(areaSize);
    out = std::move(area);
    return true;
}

Inflated inflateBytes(std::string_view stream, uint32_t plainLength) {
    const uint64_t capacity = std::min<uint64_t>(plainLength, inflatedSizeBound(stream.size()));
    Inflated out;
    out.data = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(capacity));
    if (capacity == 0) {
        // uncompress reads an area of 0 bytes as one of 1 byte (and then
        // reports success, and 0 bytes, for a stream of 1 byte): the stream
        // is inflated into a byte here and must leave it unused.
        unsigned char probe = 0;
        uLongf used = 1;
        if (uncompress(&probe, &used, reinterpret_cast<const Bytef*>(stream.data()),
                       static_cast<uLong>(stream.size())) != Z_OK ||
            used != 0) {
            throw UnpackError("unzip error");
        }
        return out;
    }
    uLongf size = static_cast<uLongf>(capacity);
    if (uncompress(out.data.get(), &size, reinterpret_cast<const Bytef*>(stream.data()),
                   static_cast<uLong>(stream.size())) != Z_OK) {
        throw UnpackError("unzip error");
    }
    out.size = static_cast<std::size_t>(size);
    return out;
}

}  // namespace sox::zip
