// logininfo-wire-reference: writes the wire reference (docs/wire.md) from
// the message declarations: every URI of the exchange table, its direction,
// service and message, and each field's kind, flags and meaning as the
// message declares them, and the installed header that declares it; then a
// worked example, the favourites request and the demo account's answer as
// the emulator encodes it.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "logininfo/emulator.h"
#include "protocol/LInfoExchanges.h"
#include "protocol/LInfoMessageCatalog.h"
#include "sim/ValueText.h"
#include "sim/WireSchema.h"
#include "sox/Marshallable.h"
#include "sox/Schema.h"
#include "sox/Unpack.h"

namespace {

using sox::schema::Kind;

struct Side {
    std::string message;  // the class named by the exchange row
    std::string where;    // the service (a request) or the operation (an answer)
    const sox::schema::Message* layout = nullptr;
};

struct Exchange {
    std::string name;  // the URI's constant
    std::vector<Side> requests;
    std::vector<Side> answers;
};

// A table cell's text: a bar would end the cell.
std::string cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::string anchor(const std::string& name) {
    std::string a;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            a += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a;
}

// The kind, its nested messages linked to their part of the page.
std::string wireCell(const Kind& kind) {
    std::string text = wire::kindText(kind);
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = text.find("message ", pos);
        if (at == std::string::npos) break;
        const std::size_t end = text.find(", inline", at);
        const std::string name = text.substr(at + 8, end - at - 8);
        out += text.substr(pos, at - pos) + "message [`" + name + "`](#" + anchor(name) + ")";
        pos = end;
    }
    return out + text.substr(pos);
}

void nested(const Kind& kind, std::map<std::string, const sox::schema::Message*>& parts) {
    if (kind.type == Kind::Type::Message) {
        parts[kind.message->name] = kind.message;
        for (const auto& f : kind.message->fields) nested(f.kind, parts);
    }
    for (const Kind& p : kind.parts) nested(p, parts);
}

// Every class the message headers define at their top level (a struct, a
// class or an alias; not a declaration ahead of use), by name, with the
// header as a host includes it: its folder and name
// ("protocol/LInfoSlistMessages.h"). Empty, with `error` set, when a header
// cannot be read.
std::map<std::string, std::string> declaredIn(const std::vector<std::string>& headers, std::string& error) {
    static const std::regex declaration(
        R"(^(?:(?:struct|class)\s+(?:\w+\s+)?(\w+)\s*(?:final\s*)?[:{]|using\s+(\w+)\s*=))");
    std::map<std::string, std::string> where;
    for (const std::string& path : headers) {
        std::ifstream in(path);
        if (!in) {
            error = "cannot read " + path;
            return {};
        }
        const std::size_t file = path.find_last_of('/');
        const std::size_t folder = file == 0 || file == std::string::npos ? 0 : path.find_last_of('/', file - 1) + 1;
        const std::string include = path.substr(folder);
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, declaration)) where.emplace(m[1].matched ? m[1].str() : m[2].str(), include);
    }
    return where;
}

std::map<std::string, std::string> g_declaredIn;

// " (`protocol/X.h`)" for a message the headers declare; empty for the wire
// library's own classes.
std::string header(const std::string& message) {
    const auto it = g_declaredIn.find(message);
    return it == g_declaredIn.end() ? std::string() : " (`" + it->second + "`)";
}

std::string flagsCell(unsigned flags) {
    std::string out;
    if (flags & sox::kOptional) out += "optional: read only when bytes remain";
    if (flags & sox::kSecret) out += std::string(out.empty() ? "" : "; ") + "secret: never shown";
    return out;
}

void fieldTable(std::ostream& out, const sox::schema::Message& m) {
    if (m.compressed) {
        out << "Compressed (zlib): on the wire a `uint32 LE` plain length (the bytes of the fields below before "
               "compression), then a `string: uint32 LE length + bytes` holding the zlib stream of those bytes "
               "(compress2 at level 1: header, deflate data, Adler-32 trailer). Inflated, the stream holds:\n\n";
    }
    if (m.fields.empty()) {
        out << "No fields: the body is empty.\n\n";
        return;
    }
    out << "| # | Field | Wire | Flags | Meaning |\n| --- | --- | --- | --- | --- |\n";
    int i = 0;
    for (const auto& f : m.fields)
        out << "| " << ++i << " | `" << f.name << "` | " << wireCell(f.kind) << " | " << flagsCell(f.flags) << " | "
            << f.meaning << " |\n";
    out << "\n";
}

void side(std::ostream& out, const char* direction, const Side& s, bool request) {
    out << "**" << direction << "** ";
    if (!s.layout) {
        out << "to service `" << s.where << "`: the bytes the user interface packs itself (`" << s.message
            << "`); no declared layout.\n\n";
        return;
    }
    if (request)
        out << "to service `" << s.where << "`: ";
    else
        out << "handled by `" << s.where << "`: ";
    out << "`" << s.message << "`" << header(s.message);
    if (s.message != s.layout->name)
        out << " (`" << s.layout->name << "`" << (s.layout->compressed ? ", compressed" : "") << ")";
    out << ". " << s.layout->about << "\n\n";
    fieldTable(out, *s.layout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: logininfo-wire-reference OUTPUT.md MESSAGE-HEADER...\n");
        return 2;
    }
    std::string error;
    g_declaredIn = declaredIn(std::vector<std::string>(argv + 2, argv + argc), error);
    if (!error.empty()) {
        std::fprintf(stderr, "logininfo-wire-reference: %s\n", error.c_str());
        return 1;
    }
    const auto& catalog = LInfoMessageCatalog::instance();
    std::map<uint32_t, Exchange> exchanges;
#define LINFO_DOC_REQUEST(uri_, service_, message_)                                            \
    {                                                                                          \
        Exchange& e = exchanges[linfo::uri::uri_];                                             \
        e.name = #uri_;                                                                        \
        const auto* entry = catalog.request(linfo::uri::uri_);                                 \
        e.requests.push_back(Side{#message_, service_, entry ? &entry->describe() : nullptr}); \
    }
    LINFO_REQUESTS(LINFO_DOC_REQUEST)
#undef LINFO_DOC_REQUEST
#define LINFO_DOC_ANSWER(uri_, message_, manager_, operation_)                                             \
    {                                                                                                      \
        Exchange& e = exchanges[linfo::uri::uri_];                                                         \
        e.name = #uri_;                                                                                    \
        e.answers.push_back(                                                                               \
            Side{#message_, #manager_ "::" #operation_, &catalog.response(linfo::uri::uri_)->describe()}); \
    }
    LINFO_ANSWERS(LINFO_DOC_ANSWER)
#undef LINFO_DOC_ANSWER

    // Every message of a row is one a host can include: the wire library's
    // own (sox::) and raw bytes aside, a header given declares it.
    for (const auto& [uri, e] : exchanges)
        for (const auto* sides : {&e.requests, &e.answers})
            for (const Side& s : *sides)
                if (s.layout && !g_declaredIn.contains(s.message)) {
                    std::fprintf(stderr, "logininfo-wire-reference: no header given declares %s (uri %u)\n",
                                 s.message.c_str(), uri);
                    return 1;
                }

    std::ostringstream out;
    out << "<!-- Generated by logininfo-wire-reference (tools/wireref) from the message declarations; do not edit. "
           "-->\n"
        << "# The wire reference\n\n"
        << "Every message the module sends or receives, by URI: its direction, the service a request goes to or "
           "the manager that handles an answer, and each field in wire order with its kind, flags and meaning, "
           "as the message declares it (each field's `.doc` and each message's `SOX_ABOUT`). Each message is "
           "named with the header that declares it, installed with the other headers "
           "(`PREFIX/include/logininfo-MAJOR.MINOR/protocol/`): a host includes it as "
           "`#include \"protocol/LInfoSlistMessages.h\"`, fills the message and packs it with "
           "`sox::packToString` (a list's elements are the element messages named in its row). "
           "`logininfo-sim decode URI HEX` shows a body's fields, `logininfo-sim encode URI NAME=VALUE...` "
           "builds one.\n\n"
        << "In the source tree, regenerate it after changing a message: build, then `cp "
           "build/<preset>/tools/generated/wire.md "
           "docs/wire.md`; the test `docs.wire_current` fails while it differs.\n\n"
        << "Reading a body: numbers are unsigned and little-endian (LE), of the width given; a string is its "
           "length, then that many bytes (texts are UTF-8, passed through unchanged); a list is a uint32 count, "
           "then its elements; a nested message stands inline, with no length of its own. An optional field is "
           "read only when bytes remain at that point (and always written); a secret one is never shown by a "
           "dump or a log line.\n\n";

    out << "## Index\n\n| URI | Name | Request (sent) | Answer or push (received) |\n| --- | --- | --- | --- |\n";
    for (const auto& [uri, e] : exchanges) {
        std::string req, ans;
        for (const Side& s : e.requests) req += (req.empty() ? "" : ", ") + ("`" + s.message + "`");
        for (const Side& s : e.answers) ans += (ans.empty() ? "" : ", ") + ("`" + s.message + "`");
        out << "| [" << uri << "](#" << uri << ") | `" << e.name << "` | " << req << " | " << ans << " |\n";
    }
    out << "\n## Exchanges\n\n";
    std::map<std::string, const sox::schema::Message*> parts;
    for (const auto& [uri, e] : exchanges) {
        out << "### " << uri << "\n\n`" << e.name << "`\n\n";
        for (const Side& s : e.requests) side(out, "Request", s, true);
        for (const Side& s : e.answers) side(out, "Answer or push", s, false);
        for (const Side* s :
             {e.requests.empty() ? nullptr : &e.requests[0], e.answers.empty() ? nullptr : &e.answers[0]})
            if (s && s->layout)
                for (const auto& f : s->layout->fields) nested(f.kind, parts);
    }
    out << "## Nested messages\n\nThe messages that stand inside others: as a list's element, a map's key or "
           "value, or inline.\n\n";
    for (const auto& [name, m] : parts) {
        out << "### " << name << "\n\n";
        if (const auto it = g_declaredIn.find(name); it != g_declaredIn.end())
            out << "Declared in `" << it->second << "`. ";
        out << m->about << "\n\n";
        fieldTable(out, *m);
    }

    // The worked example: the favourites request and the demo account's
    // answer, as the emulator encodes it.
    linfo::emulator::Emulator emulator;
    const std::vector<linfo::emulator::Packet> packets =
        emulator.onRequest(linfo::uri::kSyncSList, linfo::RequestOf<linfo::uri::kSyncSList>::service,
                           sox::packToString(linfo::RequestOf<linfo::uri::kSyncSList>::Message()));
    const linfo::emulator::Packet* answer = nullptr;
    for (const auto& p : packets)
        if (p.uri == linfo::uri::kSyncSListRes) answer = &p;
    if (!answer) {
        std::fprintf(stderr, "logininfo-wire-reference: the emulator did not answer the favourites request\n");
        return 1;
    }
    std::string hex;
    for (const auto& piece : wire::cut(catalog.response(linfo::uri::kSyncSListRes)->describe(), answer->body))
        hex += piece.bytes;
    out << "## Worked example: the favourite list\n\n"
        << "The module asks for the favourite list with request " << linfo::uri::kSyncSList
        << " to service `SList`; its message has no fields, so the body is empty (`logininfo-sim encode "
        << linfo::uri::kSyncSList << " --request` prints an empty line). The demo account's emulator answers with "
        << linfo::uri::kSyncSListRes << ", " << answer->body.size() << " bytes:\n\n```\n";
    for (std::size_t i = 0; i < hex.size(); i += 64) out << hex.substr(i, 64) << "\n";
    // What decode shows of it: the same fields, from the same declaration.
    auto decoded = catalog.response(linfo::uri::kSyncSListRes)->make();
    sox::Unpack unpack(answer->body.data(), answer->body.size());
    decoded->unmarshal(unpack);
    out << "```\n\n`logininfo-sim decode " << linfo::uri::kSyncSListRes
        << " HEX --wide` shows its fields:\n\n```\nresponse " << linfo::uri::kSyncSListRes << " "
        << catalog.response(linfo::uri::kSyncSListRes)->name << " " << ValueText::flat(decoded->toValue(), true)
        << "\n```\n\n"
        << "and `logininfo-sim encode " << linfo::uri::kSyncSListRes
        << " list=[...] trailer=0`, given them, builds these bytes again. Cut into its fields, in order:\n\n"
        << "| Offset | Bytes | Field | Value |\n| --- | --- | --- | --- |\n";
    for (const auto& piece : wire::cut(catalog.response(linfo::uri::kSyncSListRes)->describe(), answer->body))
        out << "| " << piece.offset << " | `" << piece.bytes << "` | `" << piece.path << "` | "
            << (piece.value.empty() ? "" : "`" + cell(piece.value) + "`") << " |\n";

    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    file.close();
    if (!file) {
        std::fprintf(stderr, "logininfo-wire-reference: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
