/*
 * Writes what passes between host and module as timed, tagged lines, and adds the same happenings
 * to a session record when there is one. lead() reads the clock into m_now and builds the start of
 * a line; remember() stamps its entry with that m_now, so printing comes before recording.
 * packet() leaves two things behind for later calls. Its fields let valueLine() replace repeated
 * values by references until endPacket(), and its cause is what tableChange() names and counts
 * writes under until setCause() gets a different one.
 */
#include "Transcript.h"

#include <algorithm>
#include <cstdio>

#include "emulator/HexText.h"
#include "SessionRecord.h"
#include "ValueText.h"

namespace {

// Where the text of a line starts: after "mm:ss.mmm", two blanks, the tag
// and a blank; continuation lines start there too.
constexpr std::size_t kIndent = 14;
// Bytes of hex a line, and lines of hex a body, unless wide.
constexpr std::size_t kHexBytes = 48;
constexpr std::size_t kHexLines = 4;

// The path of the first value inside `in` that equals `v` ("" for `in`
// itself), or nothing.
std::optional<std::string> pathOf(const sox::Value& in, const sox::Value& v, const std::string& path) {
    // Compared before going deeper, so the outermost match wins, and among fields at one level the
    // search goes in their order. Only named fields are followed, not list items. A match in field
    // b of field a gives "a.b".
    if (in == v) return path;
    for (const auto& [name, field] : in.fields) {
        if (auto p = pathOf(field, v, path.empty() ? name : path + "." + name)) return p;
    }
    return std::nullopt;
}

// Words of `text` over lines of at most `width` columns, the first after
// `first`, the others after `indent` blanks; a word longer than a line
// stands alone on its line.
std::vector<std::string> wrap(const std::string& first, const std::string& text, std::size_t width,
                              std::size_t indent) {
    std::vector<std::string> out;
    std::string line = first;
    bool fresh = true;
    std::size_t at = 0;
    // The bound includes text.size(), so an empty text still makes one pass and returns `first` as
    // a line.
    while (at <= text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        std::string candidate = fresh ? line + word : line + " " + word;
        // The first word joins `first` without a blank, since the lead already ends in one, and
        // stays there even when it is too wide. A width of 0 means no limit.
        if (fresh || width == 0 || ValueText::displayWidth(candidate) <= width) {
            line = candidate;
        } else {
            out.push_back(line);
            line = std::string(indent, ' ') + word;
        }
        fresh = false;
        at = end + 1;
    }
    out.push_back(line);
    return out;
}

}  // namespace

std::string Transcript::clock(uint64_t ms) {
    char buf[40];
    // 3723004 ms splits into 1 h, 2 min, 3 s and 4 ms and prints as 1:02:03.004. Below an hour the
    // hour is left out, so 65 ms prints as 00:00.065.
    uint64_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, rest = ms % 1000;
    if (h > 0) {
        std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(h),
                      static_cast<unsigned long long>(m), static_cast<unsigned long long>(s),
                      static_cast<unsigned long long>(rest));
    } else {
        std::snprintf(buf, sizeof buf, "%02llu:%02llu.%03llu", static_cast<unsigned long long>(m),
                      static_cast<unsigned long long>(s), static_cast<unsigned long long>(rest));
    }
    return buf;
}

std::string Transcript::duration(uint64_t ms) {
    auto decimal = [](uint64_t value, uint64_t unit, const char* name) {
        std::string out = std::to_string(value / unit);
        if (uint64_t rest = value % unit; rest != 0) {
            std::string frac = std::to_string(rest * 1000 / unit);
            // The fraction is in thousandths and needs its leading zeros back before the trailing
            // ones go: 1050 ms leaves a rest of 50, padded to 050 and cut to 05, which gives "1.05
            // s". Without the padding it would read 1.5 s.
            frac.insert(0, 3 - std::min<std::size_t>(3, frac.size()), '0');
            while (!frac.empty() && frac.back() == '0') frac.pop_back();
            out += "." + frac;
        }
        return out + " " + name;
    };
    if (ms < 1000) return std::to_string(ms) + " ms";
    if (ms < 60000) return decimal(ms, 1000, "s");
    if (ms < 3600000) return decimal(ms, 60000, "min");
    return decimal(ms, 3600000, "h");
}

// Searches list items and record fields at any depth, so one secret value inside a nested record
// marks the whole message. request() relies on this to hold back the hex of the body.
bool Transcript::hasSecret(const sox::Value& value) {
    if (value.secret) return true;
    for (const auto& item : value.items) {
        if (hasSecret(item)) return true;
    }
    for (const auto& [name, field] : value.fields) {
        if (hasSecret(field)) return true;
    }
    return false;
}

std::string Transcript::lead(const std::string& tag) {
    // Kept in m_now for the record entry that follows the line. Without a clock the last time
    // stays in use.
    if (m_clock) m_now = m_clock();
    return clock(m_now) + "  " + tag + " ";
}

void Transcript::line(const std::string& tag, const std::string& text) {
    for (const std::string& l : wrap(lead(tag), text, width(), kIndent)) m_out << l << "\n";
}

void Transcript::valueLine(const std::string& tag, const std::string& head, const sox::Value& fields) {
    ValueText::Reference reference;
    // References are possible only while a packet's fields are held, that is from packet() until
    // endPacket() or a packet without decoded fields.
    if (m_packet) {
        reference = [this](const sox::Value& v) -> std::optional<std::string> {
            // Empty lists and records are left as they are: they are short already, and one empty
            // value may equal another that has nothing to do with it.
            if (v.type == sox::Value::Type::List && v.items.empty()) return std::nullopt;
            if (v.type == sox::Value::Type::Record && v.fields.empty()) return std::nullopt;
            std::optional<std::string> path = pathOf(*m_packet, v, "");
            if (!path) return std::nullopt;
            const std::string from = std::to_string(m_packetUri);
            if (v.type == sox::Value::Type::List) {
                // For a list the path only proves that there is a match, and the text gives the
                // count: three entries found in packet 512 read "<the 3 entries of 512 above>".
                // Other values are named by their path, and the whole packet as "fields".
                return "<the " + std::to_string(v.items.size()) +
                       (v.items.size() == 1 ? " entry of " : " entries of ") + from + " above>";
            }
            return "<the " + (path->empty() ? std::string("fields") : *path) + " of " + from + " above>";
        };
    }
    for (const std::string& l : ValueText::fold(lead(tag) + head, fields, width(), kIndent, reference))
        m_out << l << "\n";
}

void Transcript::hexLines(const std::string& body) {
    const std::string pad(kIndent, ' ');
    if (body.empty()) {
        m_out << pad << "hex (empty)\n";
        return;
    }
    const std::string hex = HexText::encode(body);
    if (m_options.wide) {
        m_out << pad << "hex " << hex << "\n";
        return;
    }
    // A last line is shown rather than said to be left out.
    const std::size_t lines = body.size() <= kHexBytes * (kHexLines + 1) ? kHexLines + 1 : kHexLines;
    // Each byte is two hex digits, hence the doubled offsets. With 48 bytes a line, a body of 240
    // bytes fills five lines and nothing is left out; one of 241 bytes shows four lines, 192
    // bytes, and then reports 49 more.
    for (std::size_t i = 0; i < body.size() && i / kHexBytes < lines; i += kHexBytes) {
        m_out << pad << "hex " << hex.substr(i * 2, kHexBytes * 2) << "\n";
    }
    if (body.size() > kHexBytes * lines) {
        m_out << pad << "hex … " << ValueText::grouped(body.size() - kHexBytes * kHexLines) << " more bytes, "
              << ValueText::grouped(body.size()) << " in all (--wide shows them)\n";
    }
}

// Does nothing without a record. The time is the m_now that the last lead() or clock reading left,
// so call it after the line is written.
void Transcript::remember(int kind, const std::string& label, const std::string& detail, uint32_t number) {
    if (!m_record) return;
    SessionEntry e;
    e.kind = static_cast<SessionEntry::Kind>(kind);
    e.time = m_now;
    e.label = label;
    e.detail = detail;
    e.number = number;
    m_record->add(std::move(e));
}

void Transcript::step(const std::string& text) {
    if (m_options.steps) line("==", text);
    remember(static_cast<int>(SessionEntry::Kind::Step), text, text);
}

void Transcript::hostCall(const std::string& text) {
    // When steps are not printed, lead() does not run, so the clock is read here; otherwise the
    // entry would carry the time of an earlier line.
    if (m_options.steps)
        line("==", text);
    else if (m_clock)
        m_now = m_clock();
    remember(static_cast<int>(SessionEntry::Kind::Host), text, text);
}

void Transcript::setCause(const std::string& cause) {
    // Write counts belong to one cause, so a different cause starts them again at zero, while
    // setting the same text twice lets them run on.
    if (cause != m_cause) m_writes.clear();
    m_cause = cause;
}

void Transcript::request(uint32_t number, uint32_t again, uint32_t uri, const std::string& service,
                         const std::string& name, const sox::Value& fields, const std::string& body, bool raw) {
    std::string head = "request " + std::to_string(uri) + " #" + std::to_string(number) + " to " + service;
    // `again` is the number of the earlier request that got no answer, and 0 means there was none.
    if (again) head += ", again (#" + std::to_string(again) + " got no answer)";
    const bool secret = hasSecret(fields);
    std::string detail = head;
    if (raw) {
        line("->", head + " (packed bytes, " + ValueText::grouped(body.size()) + " bytes)");
        detail += " (packed bytes)";
    } else {
        valueLine("->", head + " " + name + " ", fields);
        detail += " " + name + " " + sox::toText(fields);
    }
    if (m_options.hex) {
        // The packed body holds the same fields, so its hex would spell out the credential. The
        // record's detail below is held back for the same reason.
        if (secret) {
            m_out << std::string(kIndent, ' ') << "hex not shown: the message carries the credential\n";
        } else {
            hexLines(body);
        }
    }
    // The record gets the whole body in hex whether or not the hex option is on, and without the
    // line limit of hexLines().
    if (m_record) {
        detail += secret ? "\nhex not shown: the message carries the credential"
                         : "\n" + ValueText::grouped(body.size()) +
                               " bytes: " + (body.empty() ? "(empty)" : HexText::encode(body));
        SessionEntry e;
        e.kind = SessionEntry::Kind::Request;
        e.time = m_now;
        e.label = std::to_string(uri) + " " + (raw ? std::string("bytes") : name) + " #" + std::to_string(number);
        e.detail = detail;
        e.number = number;
        e.retry = again != 0;
        m_record->add(std::move(e));
    }
}

void Transcript::dropped(uint32_t number, uint32_t uri, uint32_t left) {
    std::string text = "request " + std::to_string(uri) + " #" + std::to_string(number) +
                       " dropped by the emulator's fault: it gets no answer";
    // `left` counts the drops still to come for this URI: with 2 left of 517 the line ends in "(2
    // more of 517 will be)".
    if (left > 0) text += " (" + std::to_string(left) + " more of " + std::to_string(uri) + " will be)";
    line("xx", text);
    remember(static_cast<int>(SessionEntry::Kind::Drop), "dropped", text, number);
}

// Builds one head for the printed line and the record, with the origin deciding its wording and
// the cause given to later table writes. The order inside matters: the line is printed first, then
// the fields are kept for references, then the cause is set.
void Transcript::packet(uint32_t uri, uint32_t code, const std::string& name, const sox::Value* fields,
                        const std::string& body, const Origin& origin, const std::string& unshown) {
    std::string head = "packet " + std::to_string(uri) + " code " + std::to_string(code);
    std::string cause;
    switch (origin.kind) {
        case Origin::Kind::Answer: {
            const uint64_t now = m_clock ? m_clock() : m_now;
            // The time since the request was sent: sent at 1000 and answered at 1250 gives "+250
            // ms". The times are unsigned, so a clock behind sentAt is shown as 0 instead of
            // wrapping round.
            head += " answers " + std::to_string(origin.requestUri) + " #" + std::to_string(origin.request) + " +" +
                    duration(now >= origin.sentAt ? now - origin.sentAt : 0);
            if (origin.faultDelayMs) head += " (delayed " + duration(origin.faultDelayMs) + " by the fault)";
            if (origin.codeBefore) {
                head +=
                    " (code " + std::to_string(origin.codeBefore) + " made " + std::to_string(code) + " by the fault)";
            }
            cause = std::to_string(uri) + " answer to " + std::to_string(origin.requestUri) + " #" +
                    std::to_string(origin.request);
            break;
        }
        case Origin::Kind::Push:
            head += " push " + origin.push;
            cause = std::to_string(uri) + " push " + origin.push;
            break;
        case Origin::Kind::Scenario:
            head += " from the scenario";
            cause = "packet " + std::to_string(uri) + " of the scenario";
            break;
    }
    std::string detail = head;
    if (fields) {
        valueLine("<-", head + " " + name + " ", *fields);
        detail += " " + name + " " + sox::toText(*fields);
        // Kept only after its own line is printed; set earlier, the packet would be found inside
        // itself and could be shown as a reference to itself.
        m_packet = *fields;
    } else {
        // A reason passed in comes first. Without one, a packet with no name gets no remark, and a
        // named one is said not to decode.
        const std::string why = !unshown.empty() ? " (" + name + ": " + unshown + ")"
                                : name.empty()   ? std::string()
                                                 : " (does not decode as " + name + ")";
        line("<-", head + why);
        detail += why;
        // Drops the fields of an earlier packet, which would otherwise be quoted under the URI set
        // next.
        m_packet.reset();
    }
    m_packetUri = uri;
    if (m_options.hex) hexLines(body);
    // Table changes reported from here on are put down to this packet.
    setCause(cause);
    if (m_record) {
        detail +=
            "\n" + ValueText::grouped(body.size()) + " bytes: " + (body.empty() ? "(empty)" : HexText::encode(body));
        SessionEntry e;
        e.kind = SessionEntry::Kind::Packet;
        e.time = m_now;
        e.label = std::to_string(uri) + (name.empty() ? "" : " " + name) +
                  (code != 200 ? " code " + std::to_string(code) : "");
        // A push is labelled by its push name alone, which replaces the label with message name
        // and code made above.
        if (origin.kind == Origin::Kind::Push) e.label = std::to_string(uri) + " push " + origin.push;
        e.detail = detail;
        // Ties the answer to its request by the request's number; 0 when the packet answers none.
        e.answers = origin.kind == Origin::Kind::Answer ? origin.request : 0;
        e.fault = origin.faultDelayMs != 0 || origin.codeBefore != 0;
        e.push = origin.kind == Origin::Kind::Push;
        m_record->add(std::move(e));
    }
}

// From here on values are printed in full again. The cause is not touched, so table changes still
// name the packet until setCause() is called with something else.
void Transcript::endPacket() {
    m_packet.reset();
    m_packetUri = 0;
}

void Transcript::event(uint32_t id, const std::string& name, const sox::Value& fields) {
    const std::string head = "event " + std::to_string(id) + " " + name + " ";
    valueLine("<=", head, fields);
    // The printed line may point back to the packet, but the entry gets the full text of the
    // fields and can be read by itself.
    remember(static_cast<int>(SessionEntry::Kind::Event), std::to_string(id) + " " + name, head + sox::toText(fields));
}

void Transcript::eventUnshown(uint32_t id, const std::string& name, const std::string& why) {
    const std::string text = "event " + std::to_string(id) + " " + name + " (" + why + ")";
    line("<=", text);
    remember(static_cast<int>(SessionEntry::Kind::Event), std::to_string(id) + " " + name, text);
}

void Transcript::tableChange(const std::string& table, const std::string& what) {
    // A table not yet counted starts at 0, so its first write makes 1 and gets no remark; the
    // second under the same cause adds "its 2nd write of the table".
    const int n = ++m_writes[table];
    std::string why = m_cause.empty() ? "a task of the module" : m_cause;
    if (n > 1) why += ", its " + std::to_string(n) + (n == 2 ? "nd" : n == 3 ? "rd" : "th") + " write of the table";
    line("~~", table + ": " + what + " (" + why + ")");
    remember(static_cast<int>(SessionEntry::Kind::Table), table + ": " + what, table + ": " + what + " (" + why + ")");
}

void Transcript::log(const std::string& text) {
    // With the log option off the text goes neither to the output nor to the record, whereas
    // step() records its text even when it prints nothing.
    if (m_options.log) line("..", text);
    if (m_record && m_options.log) remember(static_cast<int>(SessionEntry::Kind::Log), text, text);
}

void Transcript::note(const std::string& text) {
    line("  ", text);
    remember(static_cast<int>(SessionEntry::Kind::Note), text, text);
}

void Transcript::error(const std::string& text) {
    line("!!", text);
    remember(static_cast<int>(SessionEntry::Kind::Error), text, text);
}

void Transcript::pass(const std::string& step) {
    std::string l = lead("ok") + step;
    // Cut to the width and not wrapped, so that a passed step takes one line; a width of 0 leaves
    // it whole.
    m_out << (width() ? ValueText::cut(l, width()) : l) << "\n";
    remember(static_cast<int>(SessionEntry::Kind::Pass), step, step);
}

void Transcript::failure(const std::string& where, const std::string& text) {
    line("FAILED", where + ": " + text);
    remember(static_cast<int>(SessionEntry::Kind::Failure), "FAILED " + where, where + ": " + text);
}

void Transcript::inputError(const std::string& where, const std::string& text) {
    line("ERROR", where + ": " + text);
    // Recorded under the same kind as error(); the ERROR label with the place sets it apart.
    remember(static_cast<int>(SessionEntry::Kind::Error), "ERROR " + where, where + ": " + text);
}

// Measures all cells first, then spreads the columns over parts that fit the width, then prints
// every row once for each part. Rows may be shorter or longer than the header: missing cells print
// blank and extra ones are ignored.
void Transcript::table(const std::string& title, const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows, const char* unit) {
    std::vector<std::size_t> widths(header.size(), 0);
    auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], ValueText::displayWidth(row[i]));
        }
    };
    measure(header);
    for (const auto& row : rows) measure(row);
    // The columns in parts that fit the width, each part after the first
    // starting with the first column again.
    std::vector<std::vector<std::size_t>> parts(1);
    // Starts at the two blanks that open each line; a column after the first in its part adds 3
    // for the separator.
    std::size_t used = 2;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        std::size_t add = widths[i] + (parts.back().empty() ? 0 : 3);
        // With a width of 30 and three columns of 10, the first two use 2 + 10 + 13 = 25. The
        // third would make 38, so it opens a new part behind the repeated first column, which
        // again comes to 25. A column too wide even for that is still placed there, and the line
        // runs over.
        if (width() && !parts.back().empty() && used + add > width() &&
            !(parts.size() > 1 && parts.back().size() == 1)) {
            parts.push_back({0});
            used = 2 + widths[0];
            add = widths[i] + 3;
        }
        parts.back().push_back(i);
        used += add;
    }
    m_out << title << " (" << rows.size() << " " << unit << (rows.size() == 1 ? "" : "s");
    if (parts.size() > 1) m_out << ", in " << parts.size() << " parts of at most " << width() << " columns";
    m_out << ")\n";
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const std::vector<std::size_t>& cols = parts[p];
        auto print = [&](const std::vector<std::string>& row) {
            std::string out = "  ";
            for (std::size_t k = 0; k < cols.size(); ++k) {
                std::string cell = cols[k] < row.size() ? row[cols[k]] : "";
                // Padding goes by display width, since a character may take several bytes. The
                // difference cannot go below zero because measure() has seen each of these cells.
                out += cell + std::string(widths[cols[k]] - ValueText::displayWidth(cell), ' ');
                if (k + 1 < cols.size()) out += " | ";
            }
            while (!out.empty() && out.back() == ' ') out.pop_back();
            m_out << out << "\n";
        };
        if (p > 0) m_out << "\n";
        print(header);
        std::string rule = "  ";
        for (std::size_t k = 0; k < cols.size(); ++k) {
            // Built from the same widths and a joint of three characters, so the crosses stand
            // under the bars of the header.
            rule += std::string(widths[cols[k]], '-');
            if (k + 1 < cols.size()) rule += "-+-";
        }
        m_out << rule << "\n";
        for (const auto& row : rows) print(row);
    }
}
