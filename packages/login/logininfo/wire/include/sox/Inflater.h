#pragma once

/// \file
/// Inflation of the zlib streams that compressed sections carry, piece by
/// piece into areas the caller owns, under a budget: the most bytes that one
/// stream may inflate to.
///
/// A stream states its plain length itself, so the stated length is no
/// protection: a sender can state 4 GiB. The budget is the library's, the
/// same for every module and thread that uses it; a host may change it.
/// A stated length above the budget is refused before anything is allocated,
/// and no stream inflates to more than its stated length, so nothing
/// inflates past the budget either.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "sox/Export.h"

struct z_stream_s;

namespace sox {
/// The zlib streams of compressed sections: their inflation under a budget,
/// and their deflation.
namespace zip {

/// Deflate codes at most 258 bytes in two bits, so one byte of a stream
/// inflates to at most 1032 bytes; the zlib header and trailer inflate to
/// nothing. This bounds what any stream, valid or damaged, can inflate to.
inline constexpr uint64_t kMaxInflateRatio = 1032;

/// The most bytes that a zlib stream of `streamSize` bytes can inflate to.
constexpr uint64_t inflatedSizeBound(std::size_t streamSize) {
    return static_cast<uint64_t>(streamSize) * kMaxInflateRatio;
}

/// The budget a section starts with: 64 MiB, several hundred times the
/// largest answer the back end sends (a component listing of a few hundred
/// KiB).
inline constexpr std::size_t kDefaultInflateBudget = std::size_t{64} << 20;

/// The budget in force: the most bytes one stream may state and inflate to.
/// Each stream reads it once, as it starts; a change applies to the streams
/// that start after it. Safe to call from any thread.
LINFOWIRE_API std::size_t inflateBudget();
/// Sets the budget in force to `bytes`, for the streams that start after.
LINFOWIRE_API void setInflateBudget(std::size_t bytes);

/// The error text of a stated length above the budget.
inline constexpr const char* kOverBudget = "zip data over budget";

/// One stream, inflated in the order its bytes come, into areas the caller
/// gives. It ends well when the stream ends whole (the zlib trailer checked)
/// within `capacity()` bytes; finish() tells.
class LINFOWIRE_API Inflater {
public:
    /// Throws UnpackError kOverBudget when plainLength exceeds the budget;
    /// nothing is allocated then. `stream` must outlive the inflater.
    Inflater(std::string_view stream, uint32_t plainLength);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    /// The most bytes the stream may inflate to: min(plainLength, what a
    /// stream of its size can inflate to), so never more than the budget.
    std::size_t capacity() const { return m_capacity; }
    /// Bytes inflated so far.
    std::size_t produced() const { return m_produced; }
    /// How many bytes may still come: capacity() - produced().
    std::size_t left() const { return m_capacity - m_produced; }

    /// Inflates up to min(n, left()) bytes into `out` and returns how many
    /// came; fewer only when the stream has ended or left() ran out. Throws
    /// UnpackError "unzip error" when the stream is damaged or stops short.
    std::size_t read(void* out, std::size_t n);

    /// Inflates what the stream still holds, discarding it, and checks that
    /// the stream ends whole within capacity(). Throws UnpackError "unzip
    /// error" otherwise. Further calls do nothing.
    void finish();

private:
    struct StreamDeleter {
        void operator()(z_stream_s* z) const;
    };
    /// Runs inflate into [out, out + n); returns the bytes written.
    std::size_t inflateInto(unsigned char* out, std::size_t n);

    std::string_view m_stream;
    std::size_t m_capacity = 0;
    std::size_t m_produced = 0;
    std::size_t m_fed = 0;    ///< stream bytes handed to zlib
    bool m_ended = false;     ///< the stream's end (and its trailer) was reached
    bool m_finished = false;  ///< finish() succeeded
    std::unique_ptr<z_stream_s, StreamDeleter> m_z;
};

/// Bytes inflated from a stream, owned.
struct Inflated {
    std::unique_ptr<unsigned char[]> data;  ///< the bytes
    std::size_t size = 0;                   ///< how many there are
};

/// Inflates a whole stream that states `plainLength` bytes into one area of
/// Inflater::capacity() bytes. Throws UnpackError kOverBudget when the
/// stated length exceeds the budget, "unzip error" when the stream is
/// damaged or inflates to more than plainLength bytes (also when plainLength
/// is 0).
LINFOWIRE_API Inflated inflateBytes(std::string_view stream, uint32_t plainLength);

}  // namespace zip
}  // namespace sox
