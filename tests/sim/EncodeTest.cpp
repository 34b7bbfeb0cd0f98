// `logininfo-sim encode` as a user runs it: every message of the catalog
// built from its fields and decoded back, the emulator's own answers and
// pushes decoded and encoded again byte for byte, and each error and bound
// of the input.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "sim/ValueText.h"
#include "sim/WireSchema.h"
#include "emulator/HexText.h"
#include "logininfo/emulator.h"
#include "protocol/LInfoExchanges.h"
#include "protocol/LInfoMessageCatalog.h"
#include "sox/Marshallable.h"
#include "sox/Schema.h"
#include "sox/Unpack.h"
#include "sox/Value.h"

extern char** environ;

namespace {

using sox::Value;
using sox::schema::Kind;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
    std::string firstErrorLine() const { return err.substr(0, err.find('\n')); }
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A folder of its own for the test's files, removed on every path.
struct Scratch {
    std::filesystem::path dir;
    explicit Scratch(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / ("linfo-encode-" + name + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// Runs logininfo-sim with `args`, standard input from `input`. A process
// that has not exited within a minute is killed, and the test fails naming
// the command it waited for.
Outcome sim(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    const Scratch scratch("run");
    const std::string out = (scratch.dir / "out").string(), err = (scratch.dir / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {LINFO_SIM_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome o;
    const int spawned = posix_spawn(&pid, LINFO_SIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << LINFO_SIM_PATH;
        return o;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (true) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            std::string name;
            for (const std::string& a : args) name += " " + a.substr(0, 60);
            ADD_FAILURE() << "waited a minute for logininfo-sim" << name << " to exit; killed";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    o.out = slurp(out);
    o.err = slurp(err);
    return o;
}

// ---- values from a layout -----------------------------------------------

uint64_t widest(unsigned width) { return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1; }

// A value of every field that differs from its default and from the other
// fields': the widest number of its width less a count, texts with a byte
// above ASCII, two elements a list, two entries a map.
Value sample(const Kind& kind, uint64_t& n);

Value sampleRecord(const sox::schema::Message& m, uint64_t& n) {
    Value v = Value::record();
    for (const auto& f : m.fields) v.add(f.name, sample(f.kind, n));
    return v;
}

Value sample(const Kind& kind, uint64_t& n) {
    ++n;
    switch (kind.type) {
        case Kind::Type::UInt:
            return Value::ofNumber(widest(kind.width) - n);
        case Kind::Type::Bool:
            return Value::ofBool(true);
        case Kind::Type::Text:
            return Value::ofBytes("t" + std::to_string(n) + "-\xc3\xa9");
        case Kind::Type::Message:
            return sampleRecord(*kind.message, n);
        case Kind::Type::List: {
            Value v = Value::list();
            v.items.push_back(sample(kind.parts[0], n));
            v.items.push_back(sample(kind.parts[0], n));
            return v;
        }
        case Kind::Type::Map: {
            Value v = Value::list();
            for (uint64_t key : {uint64_t{3}, uint64_t{9}}) {
                Value e = Value::record();
                e.add("key", Value::ofNumber(key));
                e.add("value", sample(kind.parts[1], n));
                v.items.push_back(std::move(e));
            }
            return v;
        }
    }
    return Value();
}

// What decode shows of a value: a secret field's text as hidden.
Value shown(const sox::schema::Message& m, Value v) {
    for (auto& [name, field] : v.fields)
        for (const auto& f : m.fields)
            if (f.name == name && (f.flags & sox::kSecret)) field = Value::ofBytes("", true);
    return v;
}

std::string json(const Value& v) {
    switch (v.type) {
        case Value::Type::Number:
            return std::to_string(v.number);
        case Value::Type::Bool:
            return v.flag ? "true" : "false";
        case Value::Type::Bytes: {
            std::string out = "\"";
            for (char c : v.bytes) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            return out + "\"";
        }
        case Value::Type::List: {
            std::string out = "[";
            for (const Value& e : v.items) out += (out.size() > 1 ? "," : "") + json(e);
            return out + "]";
        }
        case Value::Type::Record: {
            std::string out = "{";
            for (const auto& [name, e] : v.fields) out += (out.size() > 1 ? "," : "") + ("\"" + name + "\":" + json(e));
            return out + "}";
        }
    }
    return "";
}

// The fields as NAME=VALUE arguments, in the text form decode prints.
std::vector<std::string> fieldArgs(const Value& record) {
    std::vector<std::string> args;
    for (const auto& [name, v] : record.fields) args.push_back(name + "=" + sox::toText(v));
    return args;
}

struct Side {
    const char* flag;
    const char* word;
    const LInfoMessageCatalog::Entry* entry;
};

std::vector<Side> everySide() {
    const auto& catalog = LInfoMessageCatalog::instance();
    std::vector<Side> sides;
    for (uint32_t uri : catalog.requestUris()) sides.push_back({"--request", "request", catalog.request(uri)});
    for (uint32_t uri : catalog.responseUris()) sides.push_back({"--response", "response", catalog.response(uri)});
    return sides;
}

Value decodeInProcess(const LInfoMessageCatalog::Entry& entry, const std::string& body) {
    auto m = entry.make();
    sox::Unpack u(body.data(), body.size());
    m->unmarshal(u);
    EXPECT_EQ(u.remaining(), 0u) << entry.name << ": bytes left over";
    return m->toValue();
}

// ---- every message both ways ---------------------------------------------

// Each message of the catalog, built from a value of every field (as JSON
// and as NAME=VALUE arguments, which give the same bytes), decodes to that
// value, in the process and through `decode`.
TEST(Encode, EveryMessageOfTheCatalogDecodesToTheFieldsItWasBuiltFrom) {
    const std::vector<Side> sides = everySide();
    ASSERT_GT(sides.size(), 90u);
    for (const Side& s : sides) {
        const std::string uri = std::to_string(s.entry->uri);
        SCOPED_TRACE(std::string(s.word) + " " + uri + " " + s.entry->name);
        const sox::schema::Message& layout = s.entry->describe();
        uint64_t n = 0;
        const Value fields = sampleRecord(layout, n);

        const Outcome fromJson = sim({"encode", uri, s.flag, "--json", json(fields)});
        ASSERT_EQ(fromJson.code, 0) << fromJson.err;
        std::vector<std::string> args = {"encode", uri, s.flag};
        for (const std::string& a : fieldArgs(fields)) args.push_back(a);
        const Outcome fromArgs = sim(args);
        ASSERT_EQ(fromArgs.code, 0) << fromArgs.err;
        EXPECT_EQ(fromArgs.out, fromJson.out);
        ASSERT_EQ(fromJson.out.back(), '\n');
        const std::string hex = fromJson.out.substr(0, fromJson.out.size() - 1);

        EXPECT_EQ(decodeInProcess(*s.entry, HexText::decode(hex)), shown(layout, fields));
        const Outcome decoded = sim({"decode", uri, hex, s.flag, "--wide"});
        ASSERT_EQ(decoded.code, 0) << decoded.err;
        EXPECT_EQ(decoded.out, std::string(s.word) + " " + uri + " " + s.entry->name + " " +
                                   ValueText::flat(shown(layout, fields), true) + "\n");
    }
}

// Every answer and push the emulator sends, decoded and encoded again from
// decode's fields, gives its bytes back exactly (a compressed section
// included: encode compresses as the emulator does).
TEST(Encode, EveryBodyTheEmulatorSendsEncodesBackExactly) {
    std::map<uint32_t, const char*> services;
#define LINFO_TEST_SERVICE(uri_, service_, message_) services[linfo::uri::uri_] = service_;
    LINFO_REQUESTS(LINFO_TEST_SERVICE)
#undef LINFO_TEST_SERVICE
    const auto& catalog = LInfoMessageCatalog::instance();
    linfo::emulator::Emulator emulator;
    std::vector<linfo::emulator::Packet> packets;
    for (uint32_t uri : linfo::emulator::Emulator::requestUris()) {
        const LInfoMessageCatalog::Entry* request = catalog.request(uri);
        if (!request) continue;
        // The request as the module sends it for the demo account: its own
        // uid where the message has one.
        auto m = request->make();
        Value v = Value::record();
        for (const auto& f : request->describe().fields)
            if (f.name == "uid") v.add("uid", Value::ofNumber(emulator.uid()));
        m->fromValue(v);
        for (auto& p : emulator.onRequest(uri, services.at(uri), sox::packToString(*m))) packets.push_back(p);
    }
    for (const std::string& name : linfo::emulator::Emulator::pushNames()) packets.push_back(emulator.push(name));
    std::set<uint32_t> uris;
    for (const auto& p : packets) uris.insert(p.uri);
    // The favourite list, the compressed version push and the guild list
    // are among them.
    for (uint32_t wanted : {linfo::uri::kSyncSListRes, linfo::uri::kPushVersionInfo, linfo::uri::kSyncMyListRes})
        EXPECT_TRUE(uris.count(wanted)) << "no body of " << wanted;

    std::set<std::pair<uint32_t, std::string>> seen;
    for (const auto& p : packets) {
        if (!seen.insert({p.uri, p.body}).second) continue;
        const LInfoMessageCatalog::Entry* entry = catalog.response(p.uri);
        ASSERT_NE(entry, nullptr) << p.uri;
        SCOPED_TRACE("response " + std::to_string(p.uri) + " " + entry->name);
        const Value fields = decodeInProcess(*entry, p.body);
        std::vector<std::string> args = {"encode", std::to_string(p.uri), "--response"};
        for (const std::string& a : fieldArgs(fields)) args.push_back(a);
        const Outcome again = sim(args);
        ASSERT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(again.out, HexText::encode(p.body) + "\n");
    }
}

// ---- errors and bounds -------------------------------------------------------

std::string nested(const std::string& open, const std::string& close, int depth, const std::string& inner) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(Encode, RefusesWhatDoesNotFitTheMessageWithItsExactError) {
    const std::string kFavFields =
        "sid, asid, pid, users, name, owner, type, limit, isPublic, logoIndex, custLogoUrl, remark, collectedType";
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the first line of standard error; empty: accepted
        std::string out;    // standard output when accepted
    };
    const Case cases[] = {
        {{"7"}, "logininfo-sim: encode: no message is known for URI 7", ""},
        {{"4870", "--request"}, "logininfo-sim: encode: no message is known for URI 4870 as a request", ""},
        {{"abc"}, "logininfo-sim: encode: expected a URI from 0 to 4294967295 (decimal or 0x hex), got \"abc\"", ""},
        {{"18183", "sid=1"},
         "logininfo-sim: encode: URI 18183 is a request (PSessionInfoReq) and a response (PropSet): say --request or "
         "--response",
         ""},
        // A message without fields: an empty body.
        {{"4614", "--request"}, "", "\n"},
        // The same message both ways needs no side.
        {{"5126", "sid=1"}, "", "0100000000000000000000000000000000000000000000\n"},
        {{"4870", "foo=1"},
         "logininfo-sim: encode: PSyncSListRes has no field \"foo\" (its fields: list, trailer)",
         ""},
        {{"4870", "list=[{x=1}]"},
         "logininfo-sim: encode: list[0]: PSListItem has no field \"x\" (its fields: " + kFavFields + ")",
         ""},
        {{"4870", "trailer=\"7\""}, "logininfo-sim: encode: trailer: expected a number (uint32 LE), got a string", ""},
        {{"4870", "list={sid=1}"}, "logininfo-sim: encode: list: expected a list, got a record", ""},
        {{"4870", "list=[5]"}, "logininfo-sim: encode: list[0]: expected a record (PSListItem), got a number", ""},
        {{"4870", "list=[{limit=2}]"},
         "logininfo-sim: encode: list[0].limit: expected true or false, got a number",
         ""},
        {{"4870", "list=[{name=5}]"}, "logininfo-sim: encode: list[0].name: expected a string, got a number", ""},
        {{"4870", "trailer=1", "trailer=2"}, "logininfo-sim: encode: trailer: given twice", ""},
        {{"4870", "trailer=1", "--json", "{\"trailer\":2}"}, "logininfo-sim: encode: trailer: given twice", ""},
        {{"4870", "trailer"}, "logininfo-sim: encode: trailer: expected NAME=VALUE", ""},
        {{"4870", "trailer=[1"}, "logininfo-sim: encode: trailer: at 3: expected ']'", ""},
        {{"4870", ".x=1"}, "logininfo-sim: encode: .x: a field name is empty", ""},
        {{"4870", "--json", "{\"trailer\":-1}"},
         "logininfo-sim: encode: --json: trailer: a number must be whole and not negative, got -1",
         ""},
        {{"4870", "--json", "{\"trailer\":1.5}"},
         "logininfo-sim: encode: --json: trailer: a number must be whole and not negative, got 1.5",
         ""},
        {{"4870", "--json", "[1]"}, "logininfo-sim: encode: --json: expected an object of fields, got array", ""},
        {{"4870", "--json", "{\"trailer\":"}, "logininfo-sim: encode: --json: not JSON: ", ""},
        {{"4870", "--json", "{}", "--json-file", "-"},
         "logininfo-sim: encode: --json and --json-file: give one of them",
         ""},
        {{"4870", "--json-file", "/nonexistent/fields.json"},
         "logininfo-sim: encode: cannot open /nonexistent/fields.json: No such file or directory",
         ""},
        {{"18183", "--response", "props=[{key=1}]"},
         "logininfo-sim: encode: props[0]: an entry needs both key and value",
         ""},
        {{"18183", "--response", "props=[{key=1, value=\"a\", extra=2}]"},
         "logininfo-sim: encode: props[0]: an entry has no field \"extra\" (its fields: key, value)",
         ""},
        {{"18183", "--response", "props=[7]"},
         "logininfo-sim: encode: props[0]: expected a {key, value} record, got a number",
         ""},
        {{"18183", "--response", "props=[{key=65536, value=\"a\"}]"},
         "logininfo-sim: encode: props[0].key: 65536 does not fit uint16 LE (at most 65535)",
         ""},
        // Each width at its widest and one past it.
        {{"4870", "list=[{type=255}]", "--json", "{\"trailer\":4294967295}"},
         "",
         "0100000000000000000000000000000000000000000000000000ff0000000000000000000000000000ffffffff\n"},
        {{"4870", "list=[{type=256}]"},
         "logininfo-sim: encode: list[0].type: 256 does not fit uint8 (at most 255)",
         ""},
        {{"4870", "trailer=4294967296"},
         "logininfo-sim: encode: trailer: 4294967296 does not fit uint32 LE (at most 4294967295)",
         ""},
        {{"46358", "uid=18446744073709551615"}, "", "ffffffffffffffff0000\n"},
        {{"46358", "uid=18446744073709551616"}, "logininfo-sim: encode: uid: at 1: a number of 2^64 or more", ""},
        {{"18183", "--response", "props=[{key=65535, value=\"a\"}]"}, "", "01000000ffff010061\n"},
        // A string field takes its bytes unquoted, or quoted with escapes.
        {{"4614", "--help"}, "", ""},
        {{"342", "name=a b", "mid=\"\\x00\\\"\""}, "", "030061206202000022\n"},
        // A dotted name reaches a nested message's field.
        {{"2051", "props.props=[{key=2, value=\"nick\"}]", "ret=1"},
         "",
         "01000000020004006e69636b00000000000000000100000000000000\n"},
        {{"2051", "props=[]", "props.props=[]"},
         "logininfo-sim: encode: props.props: props is given whole already",
         ""},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a.substr(0, 60) + " ";
        SCOPED_TRACE(label);
        std::vector<std::string> args = {"encode"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = sim(args);
        if (c.args.back() == "--help") {
            EXPECT_EQ(o.code, 0);
            EXPECT_NE(o.out.find("A field named nowhere is zero, false or empty"), std::string::npos) << o.out;
            continue;
        }
        if (c.error.empty()) {
            EXPECT_EQ(o.code, 0) << o.err;
            EXPECT_EQ(o.out, c.out);
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_EQ(o.code, 2);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.firstErrorLine().substr(0, c.error.size()), c.error) << o.err;
        }
    }
}

// A text field's length: 65535 bytes fit a uint16 length, 65536 do not.
TEST(Encode, TextsUpToTheirLengthsWidestAndNotOnePast) {
    const std::string at(65535, 'a');
    const Outcome fits = sim({"encode", "342", "name=" + at});
    ASSERT_EQ(fits.code, 0) << fits.err;
    EXPECT_EQ(fits.out, "ffff" + HexText::encode(at) + "0000\n");
    const Outcome past = sim({"encode", "342", "name=" + at + "a"});
    EXPECT_EQ(past.code, 2);
    EXPECT_EQ(past.firstErrorLine(),
              "logininfo-sim: encode: name: a string of 65536 bytes does not fit its uint16 length (at most 65535 "
              "bytes)");
}

// Lists and records nest at most 64 deep, in the text form and in JSON: at
// 64 the value is read (and then does not fit the message), at 65 it is
// refused before that.
TEST(Encode, ValuesNestAtMost64Deep) {
    const Outcome textAt = sim({"encode", "888", "values=" + nested("[", "]", 64, "")});
    EXPECT_EQ(textAt.code, 2);
    EXPECT_EQ(textAt.firstErrorLine(), "logininfo-sim: encode: values[0]: expected a number (uint32 LE), got a list");
    const Outcome textPast = sim({"encode", "888", "values=" + nested("[", "]", 65, "")});
    EXPECT_EQ(textPast.code, 2);
    EXPECT_EQ(textPast.firstErrorLine(),
              "logininfo-sim: encode: values: at 65: expected a value nested at most 64 deep");

    // The JSON object itself is the first level.
    const Outcome jsonAt = sim({"encode", "888", "--json", "{\"values\":" + nested("[", "]", 63, "") + "}"});
    EXPECT_EQ(jsonAt.code, 2);
    EXPECT_EQ(jsonAt.firstErrorLine(), "logininfo-sim: encode: values[0]: expected a number (uint32 LE), got a list");
    const Outcome jsonPast = sim({"encode", "888", "--json", "{\"values\":" + nested("[", "]", 64, "") + "}"});
    EXPECT_EQ(jsonPast.code, 2);
    EXPECT_EQ(jsonPast.firstErrorLine(), "logininfo-sim: encode: --json: nests deeper than 64 levels");
}

// The fields, arguments and JSON together, at most --max-input-bytes
// (default 1 MiB): at the bound they are read, one byte past it refused.
TEST(Encode, InputUpToMaxInputBytesAndNotOnePast) {
    // "trailer=7" is 9 bytes, the JSON "{}" 2.
    const Outcome at = sim({"encode", "4870", "trailer=7", "--json", "{}", "--max-input-bytes", "11"});
    EXPECT_EQ(at.code, 0) << at.err;
    EXPECT_EQ(at.out, "0000000007000000\n");
    const Outcome past = sim({"encode", "4870", "trailer=7", "--json", "{ }", "--max-input-bytes", "11"});
    EXPECT_EQ(past.code, 2);
    EXPECT_EQ(past.firstErrorLine(), "logininfo-sim: encode: the fields are more than 11 bytes (--max-input-bytes)");

    // The default, through a file and through standard input.
    const Scratch scratch("input");
    const std::string head = "{\"trailer\":7}";
    const std::string atDefault = scratch.write("at.json", head + std::string((1u << 20) - head.size(), ' '));
    const std::string pastDefault = scratch.write("past.json", head + std::string((1u << 20) + 1 - head.size(), ' '));
    const Outcome fileAt = sim({"encode", "4870", "--json-file", atDefault});
    EXPECT_EQ(fileAt.code, 0) << fileAt.err;
    EXPECT_EQ(fileAt.out, "0000000007000000\n");
    const Outcome stdinAt = sim({"encode", "4870", "--json-file", "-"}, atDefault);
    EXPECT_EQ(stdinAt.code, 0) << stdinAt.err;
    EXPECT_EQ(stdinAt.out, "0000000007000000\n");
    for (const Outcome& o : {sim({"encode", "4870", "--json-file", pastDefault}),
                             sim({"encode", "4870", "--json-file", "-"}, pastDefault)}) {
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.firstErrorLine(),
                  "logininfo-sim: encode: the fields are more than 1,048,576 bytes (--max-input-bytes)");
    }

    // The option's own range: its most is taken, one past it and 0 are not.
    const Outcome most = sim({"encode", "4870", "--max-input-bytes", "4194304", "trailer=1"});
    EXPECT_EQ(most.code, 0) << most.err;
    EXPECT_EQ(most.out, "0000000001000000\n");
    for (const char* bad : {"0", "4194305"}) {
        const Outcome o = sim({"encode", "4870", "--max-input-bytes", bad});
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.firstErrorLine(),
                  std::string("logininfo-sim: --max-input-bytes: Value ") + bad + " not in range 1 to 4194304");
    }
}

// The pieces of a body as the wire reference shows them: each field's own
// bytes at its offset, a list's count, a compressed section's two lengths,
// what is left over after the last field.
TEST(Encode, ABodyIsCutIntoItsFieldsInWireOrder) {
    const auto& catalog = LInfoMessageCatalog::instance();
    const auto pieces = wire::cut(catalog.response(linfo::uri::kSyncQListRes)->describe(), HexText::decode("01000000"
                                                                                                           "0b000000"
                                                                                                           "16000000"
                                                                                                           "00000000"
                                                                                                           "0200"
                                                                                                           "6869"
                                                                                                           "ff"));
    std::vector<std::string> rows;
    for (const auto& p : pieces)
        rows.push_back(std::to_string(p.offset) + " " + p.bytes + " " + p.path + " " + p.value);
    const std::vector<std::string> want = {"0 01000000 list (count) 1",       "4 0b000000 list[0].asid 11",
                                           "8 16000000 list[0].sid 22",       "12 00000000 list[0].tid 0",
                                           "16 02006869 list[0].name \"hi\"", "20 ff (left over) "};
    EXPECT_EQ(rows, want);

    const auto zipped = wire::cut(catalog.response(linfo::uri::kPushVersionInfo)->describe(), HexText::decode("0b000000"
                                                                                                              "02000000"
                                                                                                              "abcd"));
    ASSERT_EQ(zipped.size(), 2u);
    EXPECT_EQ(zipped[0].path + " " + zipped[0].value, "(plain length) 11");
    EXPECT_EQ(zipped[1].path + " " + zipped[1].value + " " + zipped[1].bytes, "(zlib stream) 2 bytes 02000000abcd");
}

}  // namespace
