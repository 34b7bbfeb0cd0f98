// Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.
//
// The seeds are the valid inputs the tests use: a default body of every
// message of the catalog, and the traffic of every scenario of
// tests/scenarios (and the demo) played against the back-end emulator on a
// module of its own: every request the module sends and every packet the
// emulator answers or pushes. The templates are the module's own and the
// template tests' kinds of container; the texts, the names and texts of that
// traffic; the scenarios and sessions, the scenario files themselves. The
// packet target's sessions come again with a host fault in front of them,
// and each user-interface request has a seed of its own.
//
//   fuzz_seeds [OUTPUT_DIR]      (default: fuzz/corpus of the source tree)

#include <zlib.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/LInfoModule.h"
#include "RequestBuilder.h"
#include "protocol/LInfoMessageCatalog.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoIds.h"
#include "logininfo/LInfoSendRecord.h"
#include "protocol/LInfoMiscMessages.h"
#include "protocomm/ILoginHostObserver.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/ProtoA2U.h"
#include "protocomm/ProtoManualTaskThread.h"
#include "sim/DemoScenario.h"
#include "logininfo/emulator.h"
#include "records/RecordCodec.h"
#include "sim/Scenario.h"
#include "sox/BytesPacket.h"
#include "sox/CompressedSection.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "sox/PropSet.h"
#include "fmbase/Log.h"
#include "fmbase/data/Database.h"

namespace fs = std::filesystem;

namespace {

// Serves for both directions. For a request, code stays at 200 and means nothing, because the
// seeds made from requests write only the URI, a direction flag and the body.
struct Packet {
    uint32_t uri = 0;
    uint32_t code = 200;
    std::string body;
};

// A host that carries every request to the emulator and keeps what crossed.
class SeedHost : public ILoginProtoHost {
public:
    // The host keeps a reference to the emulator, so the emulator has to outlive it; play()
    // declares them in that order. It takes the uid and credential from the emulator, so both
    // sides talk about the same account.
    virtual ~SeedHost() = default;
    explicit SeedHost(linfo::emulator::Emulator& emulator) : m_emulator(emulator) {
        m_numbers[linfo::kPropUid] = emulator.uid();
        m_numbers[linfo::kPropWanIp] = 0x0100007F;
        m_numbers[linfo::kPropValue106] = 0;
        m_texts[linfo::kPropCookie] = "cookie";
        m_texts[linfo::kPropUdb] = "demo";
        m_texts[linfo::kPropPasswd] = emulator.credential();
        m_texts[linfo::kPropClientVersion] = "seeds";
    }

    // Runs inside a call of the module, so the emulator's answers are only queued here.
    // Traffic::pump hands them over once the module has returned, which keeps onResponse from
    // being entered in the middle of a send.
    void sendRequest(const void* record) override {
        const auto& r = *static_cast<const LInfoSendRecord*>(record);
        std::string body;
        // The record's id tells what payload points to: a message object that still has to be
        // packed, or a string that already holds the packed body. Casting to the wrong one of the
        // two would read an unrelated object.
        if (r.id == linfo::kSendMessage) {
            try {
                body = sox::packToString(*static_cast<const sox::Marshallable*>(r.payload));
            } catch (const sox::PackError&) {
                // A message that cannot be packed has no bytes to seed with, so it is neither
                // recorded nor shown to the emulator.
                return;
            }
        } else {
            body = *static_cast<const std::string*>(r.payload);
        }
        requests.push_back(Packet{r.uri, 200, body});
        for (linfo::emulator::Packet& p : m_emulator.onRequest(r.uri, r.service, body)) {
            queue.push_back(Packet{p.uri, p.code, std::move(p.body)});
        }
        // The returned diagnostics are dropped, as seed generation has no use for them.
        m_emulator.takeDiagnostics();
    }
    int postEvent(const void*) override { return 0; }
    // Hands out pointers into the maps instead of copies. They stay valid as long as the host
    // lives, because the maps are filled in the constructor and not changed afterwards. A key in
    // neither map gets the address of a zero number.
    void getProperty(int key, const void** value) override {
        if (auto it = m_numbers.find(key); it != m_numbers.end())
            *value = &it->second;
        else if (auto jt = m_texts.find(key); jt != m_texts.end())
            *value = &jt->second;
        else
            *value = &m_zero;
    }
    ProtoTaskThread* getTaskThread() override { return &thread; }
    void addObserver(ILoginHostObserver* o) override { observers.push_back(o); }
    void removeObserver(ILoginHostObserver* o) override { std::erase(observers, o); }

    // Walks a copy of the list, since an observer may add or remove observers while it handles the
    // event, and that would invalidate the iterators of the original vector.
    void hostEvent(const void* record) {
        std::vector<ILoginHostObserver*> copy = observers;
        for (ILoginHostObserver* o : copy) o->onHostEvent(record);
    }

    // requests grows for the whole session and is read once by play() at its end, while queue is
    // emptied by pump after each step that can cause traffic.
    std::vector<Packet> requests;
    std::deque<Packet> queue;
    std::vector<ILoginHostObserver*> observers;
    // Time stands still here until an "advance" step moves it, so retry timers run at the same
    // points in every run of the generator.
    ProtoManualTaskThread thread;

private:
    linfo::emulator::Emulator& m_emulator;
    std::map<int, uint32_t> m_numbers;
    std::map<int, std::string> m_texts;
    uint32_t m_zero = 0;
};

// One step of the packet target's input (see response_fuzzer.cpp).
struct Step {
    std::string bytes;
};

// Low byte first: 0x01020304 is written as 04 03 02 01. The casts keep one byte of each shifted
// value.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
// Writes the low 16 bits and drops the rest, so a caller with a larger number has to cap or split
// it first, as packetStep and the "advance" step do.
void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}

// Lays out tag, URI, code byte, length and body in the order in which response_fuzzer reads them.
// URI 4870 with code 200 and body "ab" becomes 00, 06 13 00 00, 00, 02 00, 61 62. With asIs the
// tag is 10, which keeps an unregistered URI from being mapped onto a registered one.
std::string packetStep(const Packet& p, bool asIs = false) {
    std::string s(1, asIs ? '\x0a' : '\x00');
    put32(s, p.uri);
    // The code byte is a selector and not the code itself, so every code other than 200 is
    // replayed as 404, whatever the packet carried.
    s.push_back(p.code == 200 ? '\x00' : '\xfd');  // 0xfd % 8 = 5: 404
    // The length field has 16 bits. A longer body is cut to 65535 bytes, so that the length and
    // the bytes after it agree and the next step starts where the fuzzer expects it.
    const std::size_t n = p.body.size() > 0xFFFF ? 0xFFFF : p.body.size();
    put16(s, static_cast<uint32_t>(n));
    s.append(p.body, 0, n);
    return s;
}

// Plays the steps of scenario files against the emulator and collects the
// traffic, one session per file, plus a packet-target input per session.
class Traffic {
public:
    std::vector<Packet> packets;
    std::vector<Packet> requests;
    std::vector<std::string> sessions;  // packet-target inputs
    std::set<std::string> texts;        // names and texts that went by

    // Each scenario gets its own emulator, host and module, so no state of one file leaks into the
    // seeds of the next. The module sits in an inner block: it is destroyed first, while the host
    // it points to still exists, and the database is dropped only after that.
    void play(const std::string& name, const std::string& scenario) {
        SetLogSink([](const LogRecord&) {});
        linfo::emulator::Emulator emulator;
        SeedHost host(emulator);
        std::string session;
        {
            LInfoModule module(&host);
            std::istringstream in(scenario);
            std::string line;
            while (std::getline(in, line)) {
                ScenarioStep step;
                // The try block covers a single line, so a line that fails to parse or run is
                // reported and the rest of the file still plays. Session bytes that the line had
                // appended before it failed are kept.
                try {
                    if (!ScenarioParser::parseLine(line, step)) continue;
                    run(step, host, module, emulator, session);
                } catch (const std::exception& e) {
                    std::cerr << name << ": skipped \"" << line << "\": " << e.what() << "\n";
                }
            }
            // Every file ends with a logout, whether or not the scenario has one. It is not added
            // to the session bytes, because the fuzzer's Session::finish logs out by itself.
            // Requests the module sends at this point are still recorded, but answers to them are
            // not delivered.
            LInfoHostLoginState out;
            out.state = linfo::kLoginStateSessionOver;
            host.hostEvent(&out);
        }
        // The database is found by uid and not through the module, so a later scenario with the
        // same uid could otherwise start with the rows of this one.
        Data::dropDatabase(emulator.uid());
        requests.insert(requests.end(), host.requests.begin(), host.requests.end());
        sessions.push_back(session);
    }

private:
    // Delivering an answer can make the module send again, which appends to the queue being
    // emptied, so the loop runs until nothing is left. The bound of 10000 packets ends an exchange
    // in which each answer triggers another request.
    void pump(SeedHost& host, LInfoModule& module, std::string& session) {
        for (int guard = 0; guard < 10000 && !host.queue.empty(); ++guard) {
            Packet p = std::move(host.queue.front());
            host.queue.pop_front();
            deliver(p, module, session);
        }
    }
    // Records the packet before the module sees it, so a packet that the module rejects with a
    // PacketError becomes a seed like the others.
    void deliver(const Packet& p, LInfoModule& module, std::string& session) {
        packets.push_back(p);
        session += packetStep(p);
        collectTexts(p);
        sox::BytesPacket packet(p.uri, p.code, p.body);
        try {
            module.onResponse(&packet);
        } catch (const sox::PacketError&) {
        }
    }
    // Decodes the body a second time, apart from the module, to reach its texts. A URI the catalog
    // lacks, or a body that does not decode, adds nothing.
    void collectTexts(const Packet& p) {
        const auto* entry = LInfoMessageCatalog::instance().response(p.uri);
        if (!entry) return;
        auto m = entry->make();
        try {
            sox::unpackFromString(*m, p.body);
        } catch (const sox::PacketError&) {
            return;
        }
        collect(m->toValue());
    }
    // Walks the value tree depth first through list items and record fields. It takes non-empty
    // byte strings only; the names of the record fields are not collected.
    void collect(const sox::Value& v) {
        if (v.type == sox::Value::Type::Bytes && !v.bytes.empty()) texts.insert(v.bytes);
        for (const sox::Value& item : v.items) collect(item);
        for (const auto& field : v.fields) collect(field.second);
    }

    // Does each step twice: it plays it on the module and, where response_fuzzer has a tag for it,
    // appends the same step to the session. A "request" adds no bytes of its own; just the packets
    // that answer it are recorded, by deliver().
    void run(const ScenarioStep& step, SeedHost& host, LInfoModule& module, linfo::emulator::Emulator& emulator,
             std::string& session) {
        const std::string& c = step.command;
        const auto& w = step.words;
        if (c == "login" || c == "logout" || c == "state") {
            LInfoHostLoginState e;
            // A "state" step without a number makes at() throw, which play() reports as a skipped
            // line.
            e.state = c == "login"    ? 5u
                      : c == "logout" ? 12u
                                      : static_cast<uint32_t>(ScenarioParser::parseNumber(w.at(0)));
            // States 5 and 12 have tags of their own, so "state 5" gives the same byte as "login".
            // Other states follow tag 13 as one byte, which holds the low 8 bits of the number.
            session += e.state == 5    ? "\x0b"
                       : e.state == 12 ? "\x0c"
                                       : std::string("\x0d") + static_cast<char>(e.state);
            host.hostEvent(&e);
        } else if (c == "request") {
            uint32_t id = 0;
            // A first word that begins with a digit is taken as the request id itself; otherwise
            // it is compared with the name of each known request, and id stays 0 when none
            // matches.
            if (!w.empty() && !w[0].empty() && w[0][0] >= '0' && w[0][0] <= '9') {
                id = static_cast<uint32_t>(ScenarioParser::parseNumber(w[0]));
            } else {
                for (uint32_t known : RecordCodec::requestIds()) {
                    if (!w.empty() && RecordCodec::requestName(known) == w[0]) id = known;
                }
            }
            auto record = RecordCodec::buildRequest(id, step.hasValue ? step.value : sox::Value::record());
            try {
                module.onRequest(record->record());
            } catch (const sox::PacketError&) {
            }
        } else if (c == "packet") {
            Packet p;
            p.uri = static_cast<uint32_t>(ScenarioParser::parseNumber(w.at(0)));
            // Looks for the word "code" at any position after the URI and takes the word behind
            // it. The bound i + 1 < w.size() leaves out a trailing "code" that has no number.
            for (std::size_t i = 1; i + 1 < w.size(); ++i) {
                if (w[i] == "code") p.code = static_cast<uint32_t>(ScenarioParser::parseNumber(w[i + 1]));
            }
            // Hex given in the step wins over a value. Without hex, the catalog's message for the
            // URI is packed, with its default fields or with those of the step's value. A URI
            // unknown to the catalog then goes out with an empty body.
            if (!step.hex.empty()) {
                // Two digits make one byte, so "0aff" gives 0a ff. This relies on the parser
                // delivering only hex digits and an even number of them, which scenario_fuzzer
                // checks.
                for (std::size_t i = 0; i + 1 < step.hex.size(); i += 2) {
                    p.body.push_back(static_cast<char>(std::stoi(step.hex.substr(i, 2), nullptr, 16)));
                }
            } else if (const auto* entry = LInfoMessageCatalog::instance().response(p.uri)) {
                auto m = entry->make();
                if (step.hasValue) m->fromValue(step.value);
                p.body = sox::packToString(*m);
            }
            deliver(p, module, session);
        } else if (c == "push") {
            std::map<std::string, std::string> args;
            for (std::size_t i = 1; i < w.size(); ++i) {
                // Splits at the first '=', so "a=b=c" sets a to "b=c". Words without '=' are
                // passed over.
                auto eq = w[i].find('=');
                if (eq != std::string::npos) args[w[i].substr(0, eq)] = w[i].substr(eq + 1);
            }
            linfo::emulator::Packet p = emulator.push(w.at(0), args);
            // The push goes through the queue like an answer, so the pump at the end of run()
            // delivers and records it.
            host.queue.push_back(Packet{p.uri, p.code, p.body});
        } else if (c == "fault") {
            linfo::emulator::Faults& f = emulator.faults();
            if (w.size() == 1 && w[0] == "clear") {
                f = linfo::emulator::Faults();
            } else if (w.size() == 3) {
                auto uri = static_cast<uint32_t>(ScenarioParser::parseNumber(w[1]));
                if (w[0] == "drop") f.drop[uri] = static_cast<uint32_t>(ScenarioParser::parseNumber(w[2]));
                if (w[0] == "code") f.code[uri] = static_cast<uint32_t>(ScenarioParser::parseNumber(w[2]));
            }
        } else if (c == "advance") {
            const uint64_t ms = ScenarioParser::parseDuration(w.at(0));
            // The fuzzer's clock step counts whole seconds in 16 bits, so a long wait is split:
            // 100000 seconds become steps of 65535 and 34465. A remainder below one second is left
            // out of the session, though the thread below still moves by the full time.
            uint64_t seconds = ms / 1000;
            while (seconds > 0) {
                const uint64_t n = seconds > 0xFFFF ? 0xFFFF : seconds;
                session += '\x0e';
                put16(session, static_cast<uint32_t>(n));
                seconds -= n;
            }
            // Timers that fall due run inside this call and may send requests; the pump below
            // delivers the answers.
            host.thread.advance(ms);
        } else {
            return;  // expectations, dumps, properties: nothing crosses
        }
        pump(host, module, session);
    }
};

// Reads in binary mode, so line ends and bytes above 127 arrive unchanged. A file that cannot be
// opened gives an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes one seed file per distinct input, named by a hash of its bytes.
class Corpus {
public:
    // Empties the target's directory first, so seeds of an earlier run that are no longer produced
    // do not linger. Anything else kept in that directory, such as inputs added by hand, is
    // deleted as well.
    Corpus(const fs::path& root, const std::string& target) : m_dir(root / target) {
        fs::create_directories(m_dir);
        for (const auto& e : fs::directory_iterator(m_dir)) fs::remove(e.path());
    }
    // Skips empty and repeated inputs. The name depends on the bytes alone, so an unchanged seed
    // keeps its file name from run to run.
    void add(const std::string& bytes) {
        if (bytes.empty() || !m_seen.insert(bytes).second) return;
        const uLong sum = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        // CRC-32 gives at most eight hex digits, so the name and its terminating null fit.
        char name[16];
        std::snprintf(name, sizeof name, "%08lx", static_cast<unsigned long>(sum));
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }
    std::size_t size() const { return m_seen.size(); }

private:
    fs::path m_dir;
    std::set<std::string> m_seen;
};

std::string deflated(const std::string& plain) {
    std::string out;
    sox::zip::deflateBytes(plain, out);
    return out;
}

// Writes the head that the compressed messages carry: plain length, stream length, then the
// stream. plainLength is whatever the caller states and is not compared with the stream, which
// lets the bomb seeds below give a false one.
std::string section(uint32_t plainLength, const std::string& stream) {
    std::string out;
    put32(out, plainLength);
    put32(out, static_cast<uint32_t>(stream.size()));
    return out + stream;
}

// Writes each code unit low byte first and adds no byte order mark. Surrogates are copied one by
// one without being paired, so ill-formed UTF-16 can be written too.
std::string utf16Bytes(const std::u16string& t) {
    std::string out;
    for (char16_t u : t) put16(out, u);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path source = LINFO_SOURCE_DIR;
    const fs::path out = argc > 1 ? fs::path(argv[1]) : source / "fuzz" / "corpus";

    // All scenarios are played before the first corpus is written, because most of the corpora
    // below draw on the packets, requests, texts or sessions gathered here.
    Traffic traffic;
    std::vector<fs::path> scenarios;
    for (const auto& e : fs::directory_iterator(source / "tests" / "scenarios")) {
        if (e.path().extension() == ".scn") scenarios.push_back(e.path());
    }
    // A directory is listed in no fixed order. Sorting keeps the traffic in the same order each
    // time, which matters for seeds that take the first packets of it.
    std::sort(scenarios.begin(), scenarios.end());
    for (const fs::path& p : scenarios) traffic.play(p.filename().string(), readFile(p));
    traffic.play("demo", kDemoScenario);

    const LInfoMessageCatalog& catalog = LInfoMessageCatalog::instance();
    std::vector<Packet> defaults;
    for (uint32_t uri : catalog.responseUris())
        defaults.push_back(Packet{uri, 200, sox::packToString(*catalog.response(uri)->make())});
    std::vector<Packet> defaultRequests;
    for (uint32_t uri : catalog.requestUris())
        defaultRequests.push_back(Packet{uri, 200, sox::packToString(*catalog.request(uri)->make())});

    // ---- response_fuzzer: one packet per seed, and whole sessions
    {
        Corpus c(out, "response_fuzzer");
        for (const Packet& p : defaults) c.add(packetStep(p));
        for (const Packet& p : traffic.packets) c.add(packetStep(p));
        for (const std::string& s : traffic.sessions) c.add(s);
        // Answers before login again and after logout, and an unknown URI.
        if (!traffic.packets.empty()) {
            // The fuzzer logs in before it reads its first step, so a leading 0c logs out again
            // and the packets that follow, at most 12, arrive after logout.
            std::string late = "\x0c";
            // Logs out (0c), then moves the clock (0e) by 10 00, low byte first, which is 16
            // seconds. The length 4 is given because the literal ends in a zero byte that a plain
            // conversion to std::string would lose.
            const std::string early("\x0c\x0e\x10\x00", 4);
            for (std::size_t i = 0; i < traffic.packets.size() && i < 12; ++i) late += packetStep(traffic.packets[i]);
            c.add(late);
            c.add(early + packetStep(Packet{4870, 200, traffic.packets.front().body}) + "\x0b");
        }
        // The tag for a URI exactly as given is needed here; with tag 0 the fuzzer would replace
        // 999999 by a registered URI.
        c.add(packetStep(Packet{999999, 200, "\x01\x02\x03\x04"}, true));
        // Every user-interface request, its numbers 2 and its texts and
        // lists two entries long; an unknown id and a null record.
        std::string fields;
        for (int i = 0; i < 8; ++i) put32(fields, 2);
        for (std::size_t i = 0; i < fuzz::RequestBuilder::kCount; ++i) {
            c.add(std::string("\x10", 1) + static_cast<char>(i) + fields);
        }
        c.add(std::string("\x10\xfe\x40\x63\x01\x00", 6));
        c.add(std::string("\x10\xff", 2));
        // Each session again with a host fault first: a send and an event
        // that throw, subscribers that throw (database, field set, table),
        // releaseModule from inside a send, an event and a notice, and
        // between calls.
        const std::string faults[] = {
            std::string("\x11\x00", 2),         std::string("\x12\x00", 2),         std::string("\x13\x00\x00\x00", 4),
            std::string("\x13\x01\x00\x00", 4), std::string("\x13\x02\x02\x01", 4), std::string("\x14\x00", 2),
            std::string("\x14\x01", 2),         std::string("\x14\x02", 2),         std::string("\x15", 1),
        };
        // The fault goes in front because the fuzzer arms it when it reads the step, and the
        // traffic that follows sets it off. For example 11 00 is tag 17 with 0 % 4 + 1 = 1, so the
        // first send throws; 13 02 02 01 puts a subscriber on a table that throws at 1 % 4 + 1 = 2
        // notices.
        for (const std::string& s : traffic.sessions) {
            for (const std::string& f : faults) c.add(f + s);
        }
        std::cout << "response_fuzzer: " << c.size() << " seeds\n";
    }

    // ---- unpack_fuzzer: programs, property sets and message bodies
    {
        Corpus c(out, "unpack_fuzzer");
        // A message seed is the byte 02, the URI, a flag that is 1 for a request and 0 for a
        // response, and then the body up to the end of the input, with no length in front.
        auto message = [&](const Packet& p, bool request) {
            std::string s(1, '\x02');
            put32(s, p.uri);
            s.push_back(request ? '\x01' : '\x00');
            c.add(s + p.body);
        };
        for (const Packet& p : defaults) message(p, false);
        for (const Packet& p : defaultRequests) message(p, true);
        for (const Packet& p : traffic.packets) message(p, false);
        for (const Packet& p : traffic.requests) message(p, true);
        for (const Packet& p : traffic.packets) {
            // Only the bodies of these three URIs are read as a property set. The set is packed
            // again on its own, so bytes that follow it in the body do not get into the seed, and
            // a body that does not decode is left out.
            if (p.uri != 2051 && p.uri != 515 && p.uri != 18183) continue;
            PropSet props;
            sox::Unpack u(p.body.data(), p.body.size());
            try {
                props.unmarshal(u);
            } catch (const sox::PacketError&) {
                continue;
            }
            c.add(std::string("\x01\x02\x00", 3) + sox::packToString(props));
        }
        // A program of every operation over bytes that hold each of them.
        std::string program("\x00\x08", 2);
        // The length is spelled out because the literal begins with a zero byte, at which a
        // conversion without it would stop.
        program += std::string("\x00\x01\x02\x03\x04\x2d\x06\x07", 8);
        program += '\x01';
        put16(program, 2);
        put32(program, 3);
        put32(program, 4);
        put32(program, 0);
        // The literal is in two parts because a hex escape takes in every hex digit after it:
        // written as one, the letters a to e would become part of the escape.
        program +=
            "\x01"
            "abcde";
        // The 16-bit 2 is the length of "xy" and the 32-bit 3 below that of "pqr", one string for
        // each width of length field.
        put16(program, 2);
        program += "xy";
        put32(program, 3);
        program += "pqr";
        c.add(program);
        std::cout << "unpack_fuzzer: " << c.size() << " seeds\n";
    }

    // ---- compressed_fuzzer: sections as they arrive, plain contents, bombs
    {
        Corpus c(out, "compressed_fuzzer");
        // Maps the URI of each message with a compressed section to the byte that selects it in
        // the seed; packets of other URIs are skipped.
        const std::map<uint32_t, char> which = {{1449, '\x00'}, {1962, '\x01'}, {1368, '\x02'}};
        std::vector<Packet> sections = defaults;
        sections.insert(sections.end(), traffic.packets.begin(), traffic.packets.end());
        for (const Packet& p : sections) {
            auto w = which.find(p.uri);
            if (w == which.end()) continue;
            c.add(std::string("\x00", 1) + w->second + p.body);
            // The two 32-bit lengths take 8 bytes, so a shorter body has no stream to take apart
            // and is seeded only in the form above.
            if (p.body.size() >= 8) {
                uint32_t length = 0;
                // Reads the stated plain length from its highest byte down: 10 02 00 00 gives
                // 0x210, which is 528.
                for (int i = 3; i >= 0; --i)
                    length = length << 8 | static_cast<unsigned char>(p.body[static_cast<std::size_t>(i)]);
                const std::string stream = p.body.substr(8);
                std::string plain;
                plain.resize(length);
                // uncompress takes size as the room available and returns in it the bytes written.
                // A broken stream, or one that unpacks to more than the stated length, does not
                // return Z_OK and gives no further seeds.
                uLongf size = length;
                if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                               reinterpret_cast<const Bytef*>(stream.data()),
                               static_cast<uLong>(stream.size())) == Z_OK) {
                    plain.resize(size);
                    // From one section come two more seeds: mode 1 with the unpacked contents, and
                    // mode 2 with the stream as it arrived but without its stream length. Both
                    // carry the stated plain length.
                    std::string built("\x01", 1);
                    built += w->second;
                    put32(built, length);
                    c.add(built + plain);
                    std::string raw("\x02", 1);
                    raw += w->second;
                    put32(raw, length);
                    c.add(raw + stream);
                }
            }
        }
        // A bomb: 4 MiB of zeros in a few KiB, stated truly, too short and as 4 GiB.
        const std::string bomb = deflated(std::string(4u << 20, '\0'));
        // The stream is the same in all three and only the stated length differs: 4194304 is true,
        // 4194303 is one byte short, and 0xFFFFFFFF is the largest value the field holds.
        for (uint32_t stated : {4u << 20, (4u << 20) - 1, 0xFFFFFFFFu})
            c.add(std::string("\x00\x00", 2) + section(stated, bomb));
        std::cout << "compressed_fuzzer: " << c.size() << " seeds\n";
    }

    // ---- template_fuzzer: the module's template and each kind of container
    {
        Corpus c(out, "template_fuzzer");
        // The write parameters: three rows, keys 7 and 42, a value of each type.
        std::string p32(1, '\x03');
        put32(p32, 7);
        put32(p32, 42);
        put32(p32, 0x01020304);
        put32(p32, 5);
        p32 += "\x01\x02hi";
        // The fields above fill 1 + 16 + 4 = 21 bytes. Padding to 32 gives the block a fixed size,
        // so in each seed the template text begins at offset 33, after the mode byte and this
        // block.
        p32.resize(32, '\x01');
        const std::string login = readFile(source / "packages/login/logininfo/resources/LOGINTABLE.xml");
        const std::string small[] = {
            R"(<tables><fieldset name="tplA"><col name="strX" type="string"/><col name="dwY" type="dword"/></fieldset></tables>)",
            R"(<tables><table name="tplB" index-col="dwK" index-type="map"><col name="dwK" type="dword"/>)"
            R"(<col name="a" type="dword64"/><col name="b" type="byte"/><col name="c" type="bool"/>)"
            R"(<col name="s" type="string"/><col name="x" type="blob"/></table></tables>)",
            R"(<?xml version="1.0" encoding="utf-8"?><!-- head --><tables><view name="vwX" owner-table="tplA"></view>)"
            R"(<fieldset name="tplA"/><table name="tplE" index-col="dwK" index-type="map"><col name="dwK" type="dword"/></table></tables>)",
            R"(<tables><table name="tplF" index-col="dwK" index-type="map"><col name="dwK" type="string"/></table></tables>)",
        };
        // Each template is written once per mode byte with the same parameters, so the two seeds
        // differ in their first byte alone.
        for (char mode : {'\x00', '\x01'}) {
            c.add(std::string(1, mode) + p32 + login);
            for (const std::string& t : small) c.add(std::string(1, mode) + p32 + t);
        }
        // The module's template in UTF-16, which the loader detects.
        c.add(std::string(1, '\x00') + p32 + "\xff\xfe" + utf16Bytes(ProtoA2U::net2app(small[1])));
        std::cout << "template_fuzzer: " << c.size() << " seeds\n";
    }

    // ---- text_fuzzer: the texts of the traffic, both ways, and broken ones
    {
        Corpus c(out, "text_fuzzer");
        // Each text gives two seeds, its bytes as they came and its UTF-16 form. Texts above 512
        // bytes are left out, which keeps this corpus small.
        for (const std::string& t : traffic.texts) {
            if (t.size() > 512) continue;
            c.add(std::string("\x00\x00", 2) + t);
            c.add(std::string("\x01", 1) + utf16Bytes(ProtoA2U::net2app(t)));
        }
        // Ill-formed UTF-8 of several kinds: overlong forms (c0 af, e0 80 af), an encoded
        // surrogate (ed a0 80), a code point above U+10FFFF (f4 90 80 80), sequences cut short (e4
        // b8, f0 9f 98), a continuation byte without a lead, and bytes that UTF-8 does not use.
        const std::string broken[] = {
            "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
            "\xe4\xb8", "a\x80z",       "\xff\xfe",     "\xf0\x9f\x98",
        };
        for (const std::string& b : broken) c.add(std::string("\x00\x02", 2) + "xyzw" + b);
        c.add(std::string("\x01", 1) + utf16Bytes(u"a\xD800z\xDC00\xD83D\xDE00"));
        std::cout << "text_fuzzer: " << c.size() << " seeds\n";
    }

    // ---- scenario_fuzzer: the scenario files
    {
        Corpus c(out, "scenario_fuzzer");
        for (const fs::path& p : scenarios) c.add(readFile(p));
        c.add(kDemoScenario);
        // A single value with no command around it, for the value parser that scenario_fuzzer runs
        // on the whole input. It covers numbers in decimal and hex, both booleans, a string with
        // escapes, a list, a nested record and null.
        c.add(R"({a=1, b=[true, false, "x\x01\"\\"], c={d=0xff}, e=null})");
        std::cout << "scenario_fuzzer: " << c.size() << " seeds\n";
    }

    // ---- session_fuzzer: the scenario files as programs
    {
        Corpus c(out, "session_fuzzer");
        for (const fs::path& p : scenarios) c.add(readFile(p));
        c.add(kDemoScenario);
        std::cout << "session_fuzzer: " << c.size() << " seeds\n";
    }
    return 0;
}
