#include "BridgeLoop.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "JsonWipedInput.h"
#include "protocol/LInfoWipe.h"

namespace linfobridge {

namespace {

// A line may hold the credential (a "setSession" object), and so may what
// is read of it: both give their memory back zeroed.
using linfo::WipingAllocator;

using Text = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using Json = nlohmann::basic_json<std::map, std::vector, Text>;

void wipe(Text& t) {
    explicit_bzero(t.data(), t.size());
    t.clear();
}

// One pass over a line without building it: whether it is an object whose
// "@execute" is true, its "@extra" (built, since it goes back), and whether
// a value sits deeper than the limit, where the pass stops. Depth counts
// the arrays and objects around a value (or key) as the client's parser
// does: the members of the outermost object are at depth 1.
class LineScan final : public nlohmann::json_sax<Json> {
public:
    explicit LineScan(int maxDepth) : m_maxDepth(maxDepth) {}

    bool tooDeep = false;
    bool malformed = false;
    bool object = false;
    bool execute = false;
    bool hasExtra = false;  // an "@extra" read whole
    Json extra;

    bool null() override { return scalar(Json(nullptr)); }
    bool boolean(bool v) override { return scalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
    bool string(string_t& v) override { return scalar(Json(std::move(v))); }
    bool binary(binary_t&) override { return scalar(Json(nullptr)); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        if (!admit()) return false;
        if (m_open == 1) {
            m_member = k == "@execute" ? Member::Execute : k == "@extra" ? Member::Extra : Member::Other;
            if (m_member == Member::Extra) {
                // A later "@extra" replaces an earlier one, as in the client.
                hasExtra = false;
                extra = Json();
                m_building.clear();
            }
            if (m_member == Member::Execute) execute = false;
        } else if (m_capturing) {
            m_key = std::move(k);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        malformed = true;
        return false;
    }

private:
    enum class Member { None, Execute, Extra, Other };

    bool admit() {
        if (m_open > m_maxDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    // Whether the value now read belongs to the "@extra" being built.
    bool inExtra() const { return m_capturing || (m_open == 1 && m_member == Member::Extra); }

    void place(Json v, bool container) {
        Json* at = nullptr;
        if (m_building.empty()) {
            extra = std::move(v);
            at = &extra;
        } else if (Json& parent = *m_building.back(); parent.is_array()) {
            parent.push_back(std::move(v));
            at = &parent.back();
        } else {
            at = &(parent[m_key] = std::move(v));
            wipe(m_key);
        }
        if (container) {
            m_building.push_back(at);
            m_capturing = true;
        } else if (m_building.empty()) {
            hasExtra = true;
        }
    }

    bool scalar(Json v) {
        if (!admit()) return false;
        if (m_open == 0) return true;  // not an object: the client refuses it
        if (m_open == 1 && m_member == Member::Execute) execute = v.is_boolean() && v.get<bool>();
        if (inExtra()) place(std::move(v), false);
        return true;
    }
    bool open(Json v) {
        if (!admit()) return false;
        if (m_open == 0) object = v.is_object();
        if (m_open > 0 && inExtra()) place(std::move(v), true);
        if (m_open == 1 && m_member == Member::Execute) execute = false;
        ++m_open;
        return true;
    }
    bool close() {
        --m_open;
        if (m_capturing) {
            m_building.pop_back();
            if (m_building.empty()) {
                m_capturing = false;
                hasExtra = true;
            }
        }
        return true;
    }

    const int m_maxDepth;
    int m_open = 0;  // arrays and objects open now
    Member m_member = Member::None;
    bool m_capturing = false;
    std::vector<Json*> m_building;  // the "@extra" containers open now
    Text m_key;
};

std::string errorLine(const std::string& message, const Json* extra) {
    Json e = Json::object();
    e["@type"] = "error";
    e["message"] = Text(message.data(), message.size());
    if (extra) e["@extra"] = *extra;
    Text t = e.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    return std::string(t.data(), t.size());
}

// The output: the receiver and the line loop write to it, one at a time.
class Lines {
public:
    Lines(const Write& write) : m_write(write) {}
    void put(std::string_view line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_write(line);
    }

private:
    const Write& m_write;
    std::mutex m_mutex;
};

// The line is handled: sent to the client, executed, or refused.
void handle(logininfo_json_client* client, const Options& options, Text& line, Lines& out) {
    if (line.empty()) return;
    if (std::size_t nul = line.find('\0'); nul != Text::npos) {
        // The client takes a NUL-terminated text: what follows would be lost.
        out.put(errorLine("malformed JSON: a NUL byte at byte " + std::to_string(nul + 1), nullptr));
        return;
    }
    LineScan scan(options.maxDepth);
    // The parser itself, not Json::sax_parse, which would bring in the
    // binary formats' readers too; read as WipedBytes, so that the lexer's
    // copy of each token is wiped.
    const std::string_view text(line.data(), line.size());
    linfojson::WipedInput input(text);
    nlohmann::detail::parser<Json, linfojson::WipedInput>(std::move(input), nullptr, true, false)
        .sax_parse(&scan, true);
    if (scan.tooDeep) {
        out.put(errorLine("the object nests deeper than " + std::to_string(options.maxDepth) + " levels",
                          scan.hasExtra ? &scan.extra : nullptr));
        return;
    }
    if (scan.malformed || !scan.object || !scan.execute) {
        // Sent as it is: the client takes it, or refuses it (malformed, or
        // not an object) with its own message.
        logininfo_json_send(client, line.c_str());
        return;
    }
    // Nothing in it sits deeper than the limit: building and writing it
    // again go no deeper.
    Json request;
    nlohmann::detail::parser<Json, linfojson::WipedInput>(linfojson::WipedInput(text), nullptr, true, false)
        .parse(true, request);
    request.erase("@execute");
    Text executed = request.dump();
    request = Json();
    const char* answer = logininfo_json_execute(client, executed.c_str());
    wipe(executed);
    out.put(answer);
}

// What the input ends with: a request of a kind no client has, named with
// a random number no line is likely to use. The client refuses it in its
// turn, after the replies to every line before it, with an error that
// names the kind and carries no @extra (so that no budget of the
// configuration, maxExtraBytes, keeps it from being known); the receiver
// then knows that all are out, and does not write it.
std::string endMarker() {
    std::random_device device;
    std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device());
    return "logininfo-json end " + std::to_string(random());
}

// Whether `text` is the client's refusal of the end marker.
bool refusesMarker(std::string_view text, const std::string& marker) {
    // Cheap before exact: only a line that names the marker is parsed.
    if (text.find(marker) == std::string_view::npos) return false;
    Json o = Json::parse(text, nullptr, false);
    if (!o.is_object() || o.contains("@extra") || o.value("@type", Text()) != "error") return false;
    auto message = o.find("message");
    return message != o.end() && message->is_string() &&
           message->get_ref<const Text&>().find(Text(marker.data(), marker.size())) != Text::npos;
}

// Whether `text` is the outbox's notice of objects dropped at its budget.
bool isOverflow(std::string_view text) { return text.starts_with(R"({"@type":"overflow",)"); }

}  // namespace

void run(logininfo_json_client* client, const Options& optionsIn, const Read& read, const Write& write) {
    // A line is built (and written again) only once it is known to nest no
    // deeper than this, which is never deeper than the client takes.
    Options options = optionsIn;
    options.maxDepth = std::clamp(options.maxDepth, 1, kMaxDepth);
    Lines out(write);
    const std::string marker = endMarker();
    std::atomic<bool> ended{false};
    const std::string markerRequest = R"({"@type":")" + marker + "\"}";
    std::thread receiver([&] {
        for (;;) {
            const char* object = logininfo_json_receive(client, 1.0);
            if (!object) continue;
            std::string_view text(object);
            if (ended.load()) {
                if (refusesMarker(text, marker)) return;
                // The outbox was at its budget: the refusal may be among
                // the objects dropped, and would never come. The marker
                // goes again; any refusal of it tells that every line
                // before it is answered, the first marker being sent
                // after the last line. Once the objects ahead have been
                // taken, the outbox holds the refusal (the configuration
                // is refused at the start when its budget could not).
                if (isOverflow(text)) logininfo_json_send(client, markerRequest.c_str());
            }
            out.put(text);
        }
    });
    // The receiver is joined on every way out of here, an exception too.
    struct Join {
        std::thread& thread;
        logininfo_json_client* client;
        std::atomic<bool>& ended;
        const std::string& request;
        ~Join() {
            ended.store(true);
            logininfo_json_send(client, request.c_str());
            thread.join();
        }
    } join{receiver, client, ended, markerRequest};

    char chunk[64 * 1024];
    Text line;
    bool overlong = false;  // the line being read is past the limit: skipped
    auto lineEnd = [&] {
        if (overlong) {
            out.put(errorLine("the line is longer than " + std::to_string(options.maxLineBytes) + " bytes", nullptr));
        } else {
            handle(client, options, line, out);
        }
        overlong = false;
        wipe(line);
    };
    for (std::size_t n; (n = read(chunk, sizeof chunk)) > 0;) {
        std::string_view data(chunk, n);
        while (!data.empty()) {
            const std::size_t newline = data.find('\n');
            std::string_view part = data.substr(0, newline);
            if (!overlong) {
                if (part.size() > options.maxLineBytes - line.size()) {
                    overlong = true;
                    wipe(line);
                    line.shrink_to_fit();
                } else {
                    line.append(part);
                }
            }
            if (newline == std::string_view::npos) break;
            data.remove_prefix(newline + 1);
            lineEnd();
        }
        explicit_bzero(chunk, n);
    }
    if (overlong || !line.empty()) lineEnd();
}

bool carriesSecret(std::string_view line) {
    // Cheap before exact: the mark is a literal member of the object.
    if (line.find("\"secret\"") == std::string_view::npos) return false;
    Json o = Json::parse(line, nullptr, false);
    if (!o.is_object()) return false;
    auto it = o.find("secret");
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

std::string redacted(std::string_view line) {
    if (!carriesSecret(line)) return std::string(line);
    Json o = Json::parse(line);
    o["body"] = "<hidden>";
    Text t = o.dump();
    return std::string(t.data(), t.size());
}

}  // namespace linfobridge
