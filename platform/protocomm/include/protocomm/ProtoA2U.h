#pragma once

#include <string>
#include <string_view>

#include "protocomm/Export.h"

/// \file
/// ProtoA2U, the text conversion between UTF-16 and UTF-8.

/// Text conversion between the application form (UTF-16) and the network form
/// (UTF-8). Lossless for every valid text; an invalid sequence becomes U+FFFD,
/// never an exception; empty stays empty.
class PROTOCOMM_API ProtoA2U {
public:
    /// The network form (UTF-8) of `text`.
    static std::string app2net(std::u16string_view text);
    /// The application form (UTF-16) of `bytes`.
    static std::u16string net2app(std::string_view bytes);
    /// The same conversion into `out`, replacing its content and reusing its
    /// memory: for a caller that converts many texts one after another.
    static void net2app(std::string_view bytes, std::u16string& out);
};
