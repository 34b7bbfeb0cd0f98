#include "ScenarioRunner.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <stdexcept>

#include "RecordCodec.h"
#include "fmbase/NameId.h"
#include "frame/LInfoMessageCatalog.h"
#include "logininfo/LInfoIds.h"
#include "protocomm/ProtoA2U.h"
#include "sox/Marshallable.h"

namespace {

std::string fromHexDigits(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Whether every field that `expected` names has the same value in `actual`
// (records compare by the names given; lists compare whole).
bool matches(const sox::Value& expected, const sox::Value& actual) {
    using T = sox::Value::Type;
    if (expected.type == T::Record) {
        if (actual.type != T::Record) return false;
        for (const auto& [name, value] : expected.fields) {
            const sox::Value* a = actual.find(name);
            if (!a || !matches(value, *a)) return false;
        }
        return true;
    }
    if (expected.type == T::List) {
        if (actual.type != T::List || actual.items.size() != expected.items.size()) return false;
        for (std::size_t i = 0; i < expected.items.size(); ++i) {
            if (!matches(expected.items[i], actual.items[i])) return false;
        }
        return true;
    }
    if (expected.type == T::Number && actual.type == T::Bool) return expected.number == (actual.flag ? 1u : 0u);
    if (expected.type == T::Bool && actual.type == T::Number) return actual.number == (expected.flag ? 1u : 0u);
    return expected == actual;
}

struct PropertyName {
    const char* name;
    int key;
    bool text;
};
constexpr PropertyName kProperties[] = {
    {"uid", linfo::kPropUid, false},       {"cookie", linfo::kPropCookie, true},
    {"wanIp", linfo::kPropWanIp, false},   {"value106", linfo::kPropValue106, false},
    {"udb", linfo::kPropUdb, true},        {"passwd", linfo::kPropPasswd, true},
    {"clientVersion", linfo::kPropClientVersion, true},
};

// Column values by the store's Hungarian prefixes.
std::string cell(Data::IRow& row, const std::u16string& column) {
    NameId id = insert_name_id(column);
    auto starts = [&](const char16_t* p) { return column.rfind(p, 0) == 0; };
    if (starts(u"dw64")) return std::to_string(row.getDword64(id));
    if (starts(u"dw")) return std::to_string(row.getDword(id));
    if (starts(u"str")) return ProtoA2U::app2net(row.getString(id));
    if (starts(u"bt")) return std::to_string(row.getByte(id));
    if (starts(u"blob")) return "0x" + Transcript::hex(row.getBlob(id));
    if (starts(u"b")) return row.getBool(id) ? "true" : "false";
    return "?";
}

sox::Value cellValue(Data::IRow& row, const std::u16string& column) {
    NameId id = insert_name_id(column);
    auto starts = [&](const char16_t* p) { return column.rfind(p, 0) == 0; };
    if (starts(u"dw64")) return sox::Value::ofNumber(row.getDword64(id));
    if (starts(u"dw")) return sox::Value::ofNumber(row.getDword(id));
    if (starts(u"str")) return sox::Value::ofBytes(ProtoA2U::app2net(row.getString(id)));
    if (starts(u"bt")) return sox::Value::ofNumber(row.getByte(id));
    if (starts(u"blob")) return sox::Value::ofBytes(row.getBlob(id));
    if (starts(u"b")) return sox::Value::ofBool(row.getBool(id));
    return sox::Value::ofBytes("?");
}

sox::Value fieldValue(Data::IFieldSet& set, const std::u16string& column) {
    NameId id = insert_name_id(column);
    auto starts = [&](const char16_t* p) { return column.rfind(p, 0) == 0; };
    // The credential is never read back into a scenario.
    if (column == u"strPasswd") return sox::Value::ofBytes(std::string(), true);
    if (starts(u"dw64")) return sox::Value::ofNumber(set.getDword64(id));
    if (starts(u"dw")) return sox::Value::ofNumber(set.getDword(id));
    if (starts(u"str")) return sox::Value::ofBytes(ProtoA2U::app2net(set.getString(id)));
    if (starts(u"bt")) return sox::Value::ofNumber(set.getByte(id));
    if (starts(u"blob")) return sox::Value::ofBytes(set.getBlob(id));
    if (starts(u"b")) return sox::Value::ofBool(set.getBool(id));
    return sox::Value::ofBytes("?");
}

// Names in `given` that `known` does not have, as "a.b" paths; lists are
// compared element by element.
void unknownNames(const sox::Value& given, const sox::Value& known, const std::string& path,
                  std::vector<std::string>& out) {
    using T = sox::Value::Type;
    if (given.type == T::Record && known.type == T::Record) {
        for (const auto& [name, v] : given.fields) {
            const sox::Value* k = known.find(name);
            if (!k) out.push_back(path + name);
            else unknownNames(v, *k, path + name + ".", out);
        }
    } else if (given.type == T::List && known.type == T::List) {
        for (std::size_t i = 0; i < given.items.size() && i < known.items.size(); ++i) {
            unknownNames(given.items[i], known.items[i], path, out);
        }
    }
}

}  // namespace

ScenarioRunner::ScenarioRunner(SimHost& host, Emulator& emulator, Transcript& transcript)
    : m_host(host), m_emulator(emulator), m_out(transcript) {}

std::string ScenarioRunner::where(const ScenarioStep& step) const {
    return step.file + ":" + std::to_string(step.line);
}

void ScenarioRunner::fail(const ScenarioStep& step, const std::string& text) {
    ++m_failed;
    m_out.failure(where(step), text);
}

bool ScenarioRunner::runStream(std::istream& in, const std::string& name) {
    bool ok = true;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        ScenarioStep step;
        step.file = name;
        step.line = number;
        try {
            if (!ScenarioParser::parseLine(text, step)) continue;
        } catch (const std::exception& e) {
            step.text = text;
            std::string why = std::string("cannot read the line: ") + e.what();
            m_host.loop().onLoop([&] { fail(step, why); });
            ok = false;
            continue;
        }
        if (!play(step)) ok = false;
    }
    return ok;
}

// Everything a step reads or writes (the host, the module, the emulator, the
// transcript, the clock) is touched on the loop. In real time this thread
// only reads the scenario and waits: for what an expectation is about to
// arrive before checking it, and for the clock to move on after "advance".
bool ScenarioRunner::play(const ScenarioStep& step) {
    SimLoop& loop = m_host.loop();
    if (loop.realTime()) {
        if (std::function<bool()> ready = arrival(step)) loop.await(ready, m_wait);
    }
    bool ok = true;
    loop.onLoop([&] {
        try {
            run(step);
        } catch (const std::exception& e) {
            fail(step, e.what());
            ok = false;
        }
    });
    if (ok && loop.realTime() && step.command == "advance") {
        uint64_t ms = ScenarioParser::parseDuration(step.words.at(0));
        if (!loop.awaitClock(ms, m_wait)) {
            loop.onLoop([&] { fail(step, "the clock did not get " + step.words[0] + " further in time"); });
            ok = false;
        }
    }
    return ok;
}

// What an expectation waits for in real time: a request of that URI, an
// event of that id, that log line, an error. Empty for the other steps, and
// for a step that does not read (it fails when it runs).
std::function<bool()> ScenarioRunner::arrival(const ScenarioStep& step) {
    const auto& w = step.words;
    if (step.command != "expect" || w.empty()) return nullptr;
    const std::string& what = w[0];
    if (what == "error") return [this] { return !m_host.errors().empty(); };
    if (w.size() < 2) return nullptr;
    try {
        if (what == "request") {
            auto uri = static_cast<uint32_t>(ScenarioParser::parseNumber(w[1]));
            return [this, uri] {
                const auto& sent = m_host.sent();
                return std::any_of(sent.begin(), sent.end(), [uri](const SimSent& s) { return s.uri == uri; });
            };
        }
        if (what == "event") {
            auto id = static_cast<uint32_t>(ScenarioParser::parseNumber(w[1]));
            return [this, id] {
                const auto& events = m_host.events();
                return std::any_of(events.begin(), events.end(), [id](const SimEvent& e) { return e.id == id; });
            };
        }
    } catch (const std::exception&) {
        return nullptr;
    }
    if (what == "log") {
        std::string text = w[1];
        return [this, text] {
            const auto& lines = m_host.logLines();
            return std::find(lines.begin(), lines.end(), text) != lines.end();
        };
    }
    return nullptr;
}

void ScenarioRunner::run(const ScenarioStep& step) {
    const std::string& c = step.command;
    const auto& w = step.words;
    auto word = [&](std::size_t i) -> const std::string& {
        if (i >= w.size()) throw std::invalid_argument(c + ": missing argument " + std::to_string(i + 1));
        return w[i];
    };
    if (c == "set") {
        setProperty(step);
    } else if (c == "login" || c == "logout" || c == "state") {
        uint32_t state = c == "login" ? linfo::kLoginStateLoggedIn
                         : c == "logout" ? linfo::kLoginStateSessionOver
                                         : static_cast<uint32_t>(ScenarioParser::parseNumber(word(0)));
        m_out.step(c == "state" ? "state " + std::to_string(state) : c);
        m_host.loginState(state);
    } else if (c == "facts") {
        LInfoHostLoginFacts facts;
        if (step.hasValue) {
            auto num = [&](const char* n, uint32_t& out) {
                if (const sox::Value* v = step.value.find(n)) out = static_cast<uint32_t>(v->number);
            };
            auto str = [&](const char* n, std::string& out) {
                if (const sox::Value* v = step.value.find(n)) out = v->bytes;
            };
            num("wanIp", facts.wanIp);
            num("mlinkdIp", facts.mlinkdIp);
            num("ispType", facts.ispType);
            num("areaType", facts.areaType);
            str("cookie", facts.cookie);
            str("passwd", facts.passwd);
            str("udb", facts.udb);
            str("ticket", facts.ticket);
            str("clientVersion", facts.clientVersion);
        }
        m_out.step("facts (login session facts; the credential is not shown)");
        m_host.loginFacts(facts);
    } else if (c == "request") {
        uint32_t id = 0;
        const std::string& which = word(0);
        if (!which.empty() && std::isdigit(static_cast<unsigned char>(which[0]))) {
            id = static_cast<uint32_t>(ScenarioParser::parseNumber(which));
        } else {
            for (uint32_t known : RecordCodec::requestIds()) {
                if (RecordCodec::requestName(known) == which) id = known;
            }
            if (id == 0) throw std::invalid_argument("unknown request " + which);
        }
        m_out.step(step.text);
        m_host.request(id, step.hasValue ? step.value : sox::Value::record());
    } else if (c == "packet") {
        auto uri = static_cast<uint32_t>(ScenarioParser::parseNumber(word(0)));
        uint32_t code = 200;
        for (std::size_t i = 1; i + 1 < w.size(); ++i) {
            if (w[i] == "code") code = static_cast<uint32_t>(ScenarioParser::parseNumber(w[i + 1]));
        }
        std::string body;
        if (!step.hex.empty() || (!w.empty() && w.back() == "hex")) {
            body = fromHexDigits(step.hex);
        } else {
            const auto* entry = LInfoMessageCatalog::instance().response(uri);
            if (!entry) throw std::invalid_argument("no message is known for packet " + std::to_string(uri) + "; give its bytes with hex");
            auto message = entry->make();
            if (step.hasValue) {
                message->fromValue(step.value);
                // A field the message does not have is a mistake, not a default.
                std::vector<std::string> unknown;
                unknownNames(step.value, message->toValue(), "", unknown);
                if (!unknown.empty()) throw std::invalid_argument(std::string(entry->name) + " has no field " + unknown.front());
            }
            body = sox::packToString(*message);
        }
        m_out.step(step.text);
        m_host.deliver(uri, code, body);
    } else if (c == "push") {
        std::map<std::string, std::string> args;
        for (std::size_t i = 1; i < w.size(); ++i) {
            auto eq = w[i].find('=');
            if (eq == std::string::npos) throw std::invalid_argument("push arguments are key=value: " + w[i]);
            args[w[i].substr(0, eq)] = w[i].substr(eq + 1);
        }
        m_out.step(step.text);
        m_host.push(word(0), args);
    } else if (c == "fault") {
        m_out.step(step.text);
        fault(step);
    } else if (c == "advance") {
        uint64_t ms = ScenarioParser::parseDuration(word(0));
        m_out.step(step.text);
        m_host.advance(ms);
    } else if (c == "dump") {
        m_out.step(step.text);
        dumpTable(word(0));
    } else if (c == "expect") {
        expect(step);
    } else if (c == "note" || c == "echo") {
        m_out.note(step.text.substr(c.size() + 1 > step.text.size() ? step.text.size() : c.size() + 1));
    } else {
        throw std::invalid_argument("unknown step: " + c);
    }
}

void ScenarioRunner::setProperty(const ScenarioStep& step) {
    if (step.words.size() < 2) throw std::invalid_argument("set needs a property and a value");
    const std::string& name = step.words[0];
    const std::string& value = step.words[1];
    for (const PropertyName& p : kProperties) {
        bool byKey = std::to_string(p.key) == name;
        if (name != p.name && !byKey) continue;
        m_out.step("set " + std::string(p.name) + " " + (p.key == linfo::kPropPasswd ? "<hidden>" : value));
        if (p.text) m_host.setText(p.key, value);
        else m_host.setNumber(p.key, static_cast<uint32_t>(ScenarioParser::parseNumber(value)));
        return;
    }
    throw std::invalid_argument("unknown session property " + name);
}

void ScenarioRunner::fault(const ScenarioStep& step) {
    const auto& w = step.words;
    EmulatorFaults& f = m_emulator.faults();
    if (w.size() == 1 && w[0] == "clear") {
        f = EmulatorFaults();
        return;
    }
    if (w.size() != 3) throw std::invalid_argument("fault drop|delay|code URI VALUE, or fault clear");
    auto uri = static_cast<uint32_t>(ScenarioParser::parseNumber(w[1]));
    if (w[0] == "drop") f.drop[uri] = static_cast<uint32_t>(ScenarioParser::parseNumber(w[2]));
    else if (w[0] == "delay") f.delayMs[uri] = ScenarioParser::parseDuration(w[2]);
    else if (w[0] == "code") f.code[uri] = static_cast<uint32_t>(ScenarioParser::parseNumber(w[2]));
    else throw std::invalid_argument("unknown fault " + w[0]);
}

void ScenarioRunner::dumpTable(const std::string& name) {
    comptr<Data::IDatabase> db = m_host.database();
    std::u16string wide = ProtoA2U::net2app(name);
    NameId id = insert_name_id(wide);
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    const char* unit = "row";
    if (!db) {
        m_out.note(name + ": no account database");
        return;
    }
    std::vector<std::u16string> columns;
    for (NameId c : db->columns(id)) columns.push_back(name_of_id(c));
    for (const auto& c : columns) header.push_back(ProtoA2U::app2net(c));
    if (comptr<Data::ITable> table = db->openTable(id)) {
        comptr<Data::IRowSet> set = table->getRows();
        for (uint32_t i = 0; set && i < set->count(); ++i) {
            comptr<Data::IRow> row = set->getRow(i);
            std::vector<std::string> cells;
            for (const auto& c : columns) cells.push_back(cell(*row, c));
            rows.push_back(std::move(cells));
        }
    } else if (comptr<Data::IFieldSet> set = db->openFieldSet(id)) {
        header = {"column", "value"};
        unit = "column";
        for (const auto& c : columns) {
            NameId col = insert_name_id(c);
            auto starts = [&](const char16_t* p) { return c.rfind(p, 0) == 0; };
            std::string v;
            if (c == u"strPasswd") v = "<hidden>";
            else if (starts(u"dw64")) v = std::to_string(set->getDword64(col));
            else if (starts(u"dw")) v = std::to_string(set->getDword(col));
            else if (starts(u"str")) v = ProtoA2U::app2net(set->getString(col));
            else if (starts(u"bt")) v = std::to_string(set->getByte(col));
            else if (starts(u"blob")) v = "0x" + Transcript::hex(set->getBlob(col));
            else if (starts(u"b")) v = set->getBool(col) ? "true" : "false";
            rows.push_back({ProtoA2U::app2net(c), v});
        }
    } else {
        m_out.note(name + ": no such table");
        return;
    }
    m_out.table(name, header, rows, unit);
}

void ScenarioRunner::expect(const ScenarioStep& step) {
    const auto& w = step.words;
    if (w.empty()) throw std::invalid_argument("expect what?");
    const std::string& what = w[0];
    if (what == "request") {
        if (w.size() < 2) throw std::invalid_argument("expect request URI");
        auto uri = static_cast<uint32_t>(ScenarioParser::parseNumber(w[1]));
        std::string service;
        for (std::size_t i = 2; i + 1 < w.size(); ++i) {
            if (w[i] == "service") service = w[i + 1];
        }
        // The first request of that URI not yet expected; requests of other
        // URIs stay for later expectations (and for "expect nothing").
        auto& sent = m_host.sent();
        for (auto it = sent.begin(); it != sent.end(); ++it) {
            if (it->uri != uri) continue;
            SimSent s = *it;
            sent.erase(it);
            if ((!service.empty() && s.service != service) || (step.hasValue && !matches(step.value, s.fields))) {
                return fail(step, "expected request " + std::to_string(uri) + (service.empty() ? "" : " to " + service) +
                                      (step.hasValue ? " " + sox::toText(step.value) : "") + ", got request " +
                                      std::to_string(s.uri) + " to " + s.service + " " + sox::toText(s.fields));
            }
            return pass();
        }
        std::string others;
        for (const SimSent& s : sent) others += " " + std::to_string(s.uri);
        return fail(step, "expected request " + std::to_string(uri) + ", none was sent" +
                              (others.empty() ? "" : " (sent and not yet expected:" + others + ")"));
    }
    if (what == "event") {
        if (w.size() < 2) throw std::invalid_argument("expect event ID");
        auto id = static_cast<uint32_t>(ScenarioParser::parseNumber(w[1]));
        auto& events = m_host.events();
        for (auto it = events.begin(); it != events.end(); ++it) {
            if (it->id != id) continue;
            SimEvent e = *it;
            events.erase(it);
            if (step.hasValue && !matches(step.value, e.fields)) {
                return fail(step, "expected event " + std::to_string(id) + " " + sox::toText(step.value) + ", got " +
                                      sox::toText(e.fields));
            }
            return pass();
        }
        std::string others;
        for (const SimEvent& e : events) others += " " + std::to_string(e.id);
        return fail(step, "expected event " + std::to_string(id) + ", none was posted" +
                              (others.empty() ? "" : " (posted and not yet expected:" + others + ")"));
    }
    if (what == "log") {
        if (w.size() < 2) throw std::invalid_argument("expect log \"text\"");
        auto& lines = m_host.logLines();
        while (!lines.empty()) {
            std::string line = lines.front();
            lines.pop_front();
            if (line == w[1]) return pass();
        }
        return fail(step, "no log line \"" + w[1] + "\" since the last one expected");
    }
    if (what == "error") {
        auto& errors = m_host.errors();
        if (errors.empty()) return fail(step, "expected an error, there was none");
        std::string e = errors.front();
        errors.erase(errors.begin());
        if (w.size() >= 2 && e.find(w[1]) == std::string::npos) {
            return fail(step, "expected an error with \"" + w[1] + "\", got: " + e);
        }
        return pass();
    }
    if (what == "nothing") {
        std::string left;
        if (!m_host.sent().empty()) {
            const SimSent& s = m_host.sent().front();
            left = "request " + std::to_string(s.uri) + " " + sox::toText(s.fields);
        } else if (!m_host.events().empty()) {
            left = "event " + std::to_string(m_host.events().front().id);
        } else if (!m_host.errors().empty()) {
            left = m_host.errors().front();
        }
        m_host.sent().clear();
        m_host.events().clear();
        m_host.errors().clear();
        if (!left.empty()) return fail(step, "expected nothing more, got " + left);
        return pass();
    }
    if (what == "rows" || what == "row" || what == "norow" || what == "notable" || what == "fields") {
        if (w.size() < 2) throw std::invalid_argument("expect " + what + " TABLE ...");
        comptr<Data::IDatabase> db = m_host.database();
        NameId id = insert_name_id(ProtoA2U::net2app(w[1]));
        comptr<Data::ITable> table = db ? db->openTable(id) : comptr<Data::ITable>();
        if (what == "notable") {
            if (table) return fail(step, w[1] + " exists");
            return pass();
        }
        // Columns named in the braces must be columns of the container.
        auto checkColumns = [&](const std::vector<NameId>& columns) {
            for (const auto& [name, v] : step.value.fields) {
                NameId c = insert_name_id(ProtoA2U::net2app(name));
                if (std::find(columns.begin(), columns.end(), c) == columns.end()) {
                    throw std::invalid_argument(w[1] + " has no column " + name);
                }
            }
        };
        if (what == "fields") {
            comptr<Data::IFieldSet> set = db ? db->openFieldSet(id) : comptr<Data::IFieldSet>();
            if (!set) return fail(step, "there is no " + w[1]);
            checkColumns(db->columns(id));
            sox::Value actual = sox::Value::record();
            for (const auto& [name, v] : step.value.fields) {
                actual.add(name, fieldValue(*set, ProtoA2U::net2app(name)));
            }
            if (!matches(step.value, actual)) {
                return fail(step, w[1] + " is " + sox::toText(actual) + ", expected " + sox::toText(step.value));
            }
            return pass();
        }
        if (!table) return fail(step, "there is no table " + w[1]);
        if (what == "rows") {
            if (w.size() < 3) throw std::invalid_argument("expect rows TABLE N");
            uint64_t n = ScenarioParser::parseNumber(w[2]);
            uint32_t count = table->getRows()->count();
            if (count != n) return fail(step, w[1] + " has " + std::to_string(count) + " rows, expected " + std::to_string(n));
            return pass();
        }
        if (w.size() < 3) throw std::invalid_argument("expect " + what + " TABLE KEY");
        auto key = static_cast<uint32_t>(ScenarioParser::parseNumber(w[2]));
        comptr<Data::IRow> row = table->getRow(Data::RowKey{key, 1});
        if (what == "norow") {
            if (row) return fail(step, w[1] + " has a row " + std::to_string(key));
            return pass();
        }
        if (!row) return fail(step, w[1] + " has no row " + std::to_string(key));
        if (step.hasValue) {
            checkColumns(db->columns(id));
            sox::Value actual = sox::Value::record();
            for (const auto& [name, v] : step.value.fields) {
                actual.add(name, cellValue(*row, ProtoA2U::net2app(name)));
            }
            if (!matches(step.value, actual)) {
                return fail(step, "row " + std::to_string(key) + " of " + w[1] + " is " + sox::toText(actual) +
                                      ", expected " + sox::toText(step.value));
            }
        }
        return pass();
    }
    throw std::invalid_argument("unknown expectation: " + what);
}
