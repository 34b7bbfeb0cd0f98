#include "JsonClient.h"

#include <dlfcn.h>

#include <filesystem>

#include "JsonEmulatorBackend.h"
#include "JsonError.h"
#include "JsonHost.h"
#include "JsonLog.h"
#include "JsonObjectCatalog.h"
#include "JsonRecords.h"
#include "JsonTables.h"
#include "JsonTransportBackend.h"
#include "JsonValueCodec.h"
#include "protocol/LInfoWipe.h"
#include "fmbase/data/Database.h"
#include "logininfo/LInfoHostEvents.h"

namespace linfojson {

namespace {

// The value must be a string, since get_ref throws on another type. Copying by pointer and length
// keeps embedded zero bytes.
std::string text(const Json& j) {
    const JsonString& s = j.get_ref<const JsonString&>();
    return std::string(s.data(), s.size());
}

std::string textOf(const Json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? std::string() : text(*it);
}

linfo::emulator::Emulator makeEmulator(const Json& config) {
    if (auto it = config.find("state"); it != config.end()) {
        if (!it->is_object()) throw JsonError("field 'state': expected an object, the account state");
        JsonString dumped = it->dump();
        std::string state(dumped.data(), dumped.size());
        linfo::WipeOnExit<std::string> wipeState(state);
        try {
            return linfo::emulator::Emulator::fromJsonText(state);
        } catch (const std::exception& e) {
            throw JsonError("field 'state': " + shown(e.what(), kMaxShownMessage));
        }
    }
    if (auto it = config.find("statePath"); it != config.end()) {
        if (!it->is_string()) throw JsonError("field 'statePath': expected a string");
        try {
            return linfo::emulator::Emulator::fromJsonFile(text(*it));
        } catch (const std::exception& e) {
            throw JsonError("field 'statePath': " + shown(e.what(), kMaxShownMessage));
        }
    }
    return linfo::emulator::Emulator();
}

// An address inside the library (or program) this code is linked into.
void moduleAnchor() {}

}  // namespace

std::string JsonClient::defaultModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&moduleAnchor), &info) && info.dli_fname) {
        std::filesystem::path beside = std::filesystem::path(info.dli_fname).parent_path() / "liblogininfo.so";
        std::error_code ec;
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    // Else the loader's search: the run path of this library or program
    // (the module's folder, in the build tree), then the system's folders.
    return "liblogininfo.so";
}

JsonClient::JsonClient(std::string_view configText) {
    Json config = JsonValueCodec::parse(configText.empty() ? std::string_view("{}") : configText);
    if (!config.is_object()) throw JsonError("the configuration must be an object");
    for (auto it = config.begin(); it != config.end(); ++it) {
        std::string name(it.key().data(), it.key().size());
        if (name != "backend" && name != "module" && name != "state" && name != "statePath" && name != "session" &&
            name != "clock" && name != "trace" && name != "maxOutboxBytes" && name != "maxExtraBytes" &&
            name != "maxAnswerBytes" && name != "log") {
            throw JsonError("field '" + shown(name) + "': the configuration has no such field");
        }
    }
    std::string backend = "emulator";
    if (auto it = config.find("backend"); it != config.end()) {
        if (!it->is_string()) throw JsonError("field 'backend': expected \"emulator\" or \"transport\"");
        backend = text(*it);
    }
    if (backend != "emulator" && backend != "transport")
        throw JsonError("field 'backend': expected \"emulator\" or \"transport\"");
    m_transport = backend == "transport";
    if (m_transport && (config.contains("state") || config.contains("statePath"))) {
        throw JsonError("field 'state': only the emulator back end takes an account state");
    }
    bool simulated = false;
    if (auto it = config.find("clock"); it != config.end()) {
        if (!it->is_string() || (text(*it) != "wall" && text(*it) != "simulated"))
            throw JsonError("field 'clock': expected \"wall\" or \"simulated\"");
        simulated = text(*it) == "simulated";
    }
    bool trace = false;
    if (auto it = config.find("trace"); it != config.end()) {
        if (!it->is_boolean()) throw JsonError("field 'trace': expected true or false");
        trace = it->get<bool>();
    }
    if (m_transport && trace) throw JsonError("field 'trace': only the emulator back end traces its exchanges");
    const auto bytesOf = [&config](const char* name, std::size_t fallback) {
        auto it = config.find(name);
        if (it == config.end()) return fallback;
        std::optional<uint64_t> n = JsonValueCodec::wholeNumber(*it);
        if (!n || *n == 0 || *n > (uint64_t{1} << 53))
            throw JsonError(std::string("field '") + name + "': expected a whole number of bytes from 1 to 2^53");
        return static_cast<std::size_t>(*n);
    };
    m_outbox.setMaxBytes(bytesOf("maxOutboxBytes", JsonOutbox::kDefaultMaxBytes));
    m_maxExtraBytes = bytesOf("maxExtraBytes", kDefaultMaxExtraBytes);
    m_maxAnswerBytes = bytesOf("maxAnswerBytes", AnswerBudget::kDefaultBytes);
    std::string modulePath = defaultModulePath();
    if (auto it = config.find("module"); it != config.end()) {
        if (!it->is_string()) throw JsonError("field 'module': expected a path");
        modulePath = text(*it);
    }
    LogSetting log;
    if (auto it = config.find("log"); it != config.end()) log = LogSetting::parse(*it);
    // Before the module is loaded: what it logs from then on goes where the
    // setting says (by default nowhere, and is not even formatted).
    m_log.emplace(m_outbox, log);

    m_host = std::make_unique<JsonHost>(m_outbox, m_session, simulated);
    if (m_transport) {
        m_backend = std::make_unique<JsonTransportBackend>(*m_host, m_outbox);
        m_session.apply(Json{{"cookie", "cookie"}, {"clientVersion", "logininfo-json"}});
    } else {
        auto emulator = std::make_unique<JsonEmulatorBackend>(*m_host, m_outbox, makeEmulator(config), trace);
        linfo::emulator::Emulator& e = emulator->emulator();
        Json defaults = Json::object();
        defaults["uid"] = e.uid();
        defaults["accountName"] = JsonString(e.accountName().data(), e.accountName().size());
        defaults["credential"] = JsonString(e.credential().data(), e.credential().size());
        defaults["cookie"] = "cookie";
        defaults["clientVersion"] = "logininfo-json";
        defaults["publicIp"] = 0x0100007Fu;
        m_session.apply(defaults);
        m_emulator = emulator.get();
        m_backend = std::move(emulator);
    }
    if (auto it = config.find("session"); it != config.end()) m_session.apply(*it);
    m_uid = m_session.uid();
    m_host->setBackend(m_backend.get());
    m_host->tasks().call([&] { m_host->load(modulePath); });
}

JsonClient::~JsonClient() {
    // The module is unloaded on the task thread while that thread and the back end still exist;
    // the host goes next, before the members its steps point to.
    if (m_host) {
        m_host->tasks().call([this] { m_host->unload(); });
        m_host.reset();
    }
}

bool JsonClient::extraFits(const Json& extra, std::size_t maxBytes) {
    return extra.is_null() || JsonValueCodec::dump(extra).size() <= maxBytes;
}

std::string JsonClient::extraTooLong(std::size_t maxBytes) {
    return "field '@extra': longer than " + std::to_string(maxBytes) + " bytes (the reply carries no @extra)";
}

Json JsonClient::errorObject(const std::string& message) {
    Json e = Json::object();
    e["@type"] = "error";
    e["message"] = JsonString(message.data(), message.size());
    return e;
}

Json JsonClient::refusal(const std::exception& e, Json& extra, std::size_t maxExtraBytes) {
    std::string message = dynamic_cast<const JsonError*>(&e)
                              ? std::string(e.what())
                              : "the request failed: " + shown(e.what(), kMaxShownMessage);
    if (!extraFits(extra, maxExtraBytes)) {
        extra = Json();
        message += "; its @extra is longer than " + std::to_string(maxExtraBytes) + " bytes and left out";
    }
    return errorObject(message);
}

void JsonClient::send(std::string_view textIn) {
    Json extra;
    JsonHost::Step step;
    try {
        Json request = JsonValueCodec::parse(textIn, &extra);
        if (!request.is_object()) throw JsonError("expected an object");
        if (auto it = request.find("@extra"); it != request.end()) extra = *it;
        if (!extraFits(extra, m_maxExtraBytes)) {
            extra = Json();
            throw JsonError(extraTooLong(m_maxExtraBytes));
        }
        auto type = request.find("@type");
        if (type == request.end() || !type->is_string())
            throw JsonError("field '@type': expected the kind's name, a string");
        step = stepFor(text(*type), request);
    } catch (const std::exception& e) {
        // Refused: the error still takes its turn, so that replies come in
        // the order of the requests.
        auto error = std::make_shared<Json>(refusal(e, extra, m_maxExtraBytes));
        step = [error]() -> Json { return *error; };
    }
    m_host->post(std::move(extra), std::move(step));
}

// The session's kinds first, then the emulator's and the clock's, then
// the account database's (getTable, getFieldSet, which execute takes too).
const std::vector<JsonClient::SendKind>& JsonClient::sendKinds() {
    using T = JsonObjectCatalog::Type;
    using U = JsonObjectCatalog::Use;
    static const std::vector<SendKind> table = {
        {{"login",
          U::Send,
          "The host's login state 5: the module makes the account database and starts the first syncs.",
          {}},
         &JsonClient::loginStateStep},
        {{"logout", U::Send, "The host's login state 12: the session is over, the account database is dropped.", {}},
         &JsonClient::loginStateStep},
        {{"loginState", U::Send, "Any login state (host event 90001).", {{"state", T::Uint32, true, "the state"}}},
         &JsonClient::loginStateStep},
        {{"loginFacts",
          U::Send,
          "The facts of the login session (host event 14004); the credential is the session's.",
          {{"wanIp", T::Uint32, false, "public IPv4 address, network order in memory"},
           {"mlinkdIp", T::Uint32, false, "the access server's address"},
           {"ispType", T::Uint32, false, "the network provider's type"},
           {"areaType", T::Uint32, false, "the area's type"},
           {"cookie", T::String, false, "the login cookie"},
           {"udb", T::String, false, "the account name"},
           {"ticket", T::String, false, "the login ticket"},
           {"clientVersion", T::String, false, "the client's version text"}}},
         &JsonClient::loginFactsStep},
        {{"setSession",
          U::Send,
          "Changes session properties (as the configuration's \"session\").",
          {{"uid", T::Uint32, false, "property 102"},
           {"cookie", T::String, false, "property 103"},
           {"publicIp", T::Uint32, false, "property 104"},
           {"value106", T::Uint32, false, "property 106"},
           {"accountName", T::String, false, "property 108"},
           {"credential", T::String, false, "property 112; kept in memory only, never returned"},
           {"clientVersion", T::String, false, "property 113"}}},
         &JsonClient::setSessionStep},
        {{"packet",
          U::Send,
          "Transport back end: an answer or push from the server, handed to the module.",
          {{"uri", T::Uint32, true, "the packet's URI"},
           {"code", T::Uint32, false, "the result code, 200 when absent"},
           {"body", T::Base64, true, "the body, base64"}}},
         &JsonClient::packetStep},
        {{"push",
          U::Send,
          "Emulator back end: a server push by name (resync, online, version, data, code, text, notice).",
          {{"name", T::String, true, "the push"}, {"args", T::Object, false, "named arguments, strings"}}},
         &JsonClient::pushStep},
        {{"fault",
          U::Send,
          "Emulator back end: a fault on the answers of a request URI (drop, delay, code), or clear.",
          {{"action", T::String, true, "\"drop\", \"delay\", \"code\" or \"clear\""},
           {"uri", T::Uint32, false, "the request URI; clear without it clears every fault"},
           {"count", T::Uint32, false, "drop: how many of its next requests get no answer (1)"},
           {"ms", T::Uint32, false, "delay: milliseconds added to its answers"},
           {"code", T::Uint32, false, "code: the result code its answers carry (the service then changes nothing)"}}},
         &JsonClient::faultStep},
        {{"advance",
          U::Send,
          "Simulated clock: moves it; the module's timers and delayed answers that fall due run. The reply is a "
          "\"clock\" object.",
          {{"ms", T::Uint32, true, "milliseconds"}}},
         &JsonClient::clockStep},
        {{"getClock", U::Send, "The client's clock; the reply is a \"clock\" object.", {}}, &JsonClient::clockStep},
        {{"getTable",
          U::Send,
          "The rows of a table; the reply is a \"table\" object. Also an execute request.",
          {{"table", T::String, true, "the Tables.h name (SList) or the template's (tblLoginSList)"}}},
         &JsonClient::queryStep},
        {{"getFieldSet",
          U::Send,
          "The columns of a field set; the reply is a \"fieldSet\" object. Also an execute request.",
          {{"fieldSet", T::String, true, "the Tables.h name (UInfo) or the template's (tblLoginUInfo)"}}},
         &JsonClient::queryStep},
    };
    return table;
}

std::vector<JsonObjectCatalog::Kind> JsonClient::sendDeclarations() {
    std::vector<JsonObjectCatalog::Kind> out;
    for (const SendKind& k : sendKinds()) out.push_back(k.decl);
    return out;
}

JsonHost::Step JsonClient::stepFor(const std::string& kind, const Json& request) {
    for (const SendKind& k : sendKinds()) {
        if (kind != k.decl.name) continue;
        JsonObjectCatalog::check(k.decl, request);
        return (this->*k.step)(kind, request);
    }
    std::optional<uint32_t> id = JsonRecords::requestId(kind);
    if (!id) throw JsonError("field '@type': no kind '" + shown(kind) + "'");
    std::shared_ptr<RecordCodec::Request> record = JsonRecords::buildRequest(*id, request);
    JsonHost& host = *m_host;
    return [&host, record] {
        host.request(record->record());
        return Json();
    };
}

JsonHost::Step JsonClient::loginStateStep(const std::string& kind, const Json& request) {
    JsonHost& host = *m_host;
    LInfoHostLoginState event;
    event.state = kind == "login"    ? linfo::kLoginStateLoggedIn
                  : kind == "logout" ? linfo::kLoginStateSessionOver
                                     : uint32Of(request, "state");
    return [&host, event] {
        host.hostEvent(&event);
        return Json();
    };
}

JsonHost::Step JsonClient::loginFactsStep(const std::string&, const Json& request) {
    JsonHost& host = *m_host;
    auto facts = std::make_shared<LInfoHostLoginFacts>();
    facts->wanIp = uint32Of(request, "wanIp");
    facts->mlinkdIp = uint32Of(request, "mlinkdIp");
    facts->ispType = uint32Of(request, "ispType");
    facts->areaType = uint32Of(request, "areaType");
    facts->cookie = textOf(request, "cookie");
    facts->udb = textOf(request, "udb");
    facts->ticket = textOf(request, "ticket");
    facts->clientVersion = textOf(request, "clientVersion");
    return [&host, facts] {
        // The credential is the session's, copied for the call only.
        facts->passwd = host.session().credential();
        linfo::WipeOnExit<std::string> wipe(facts->passwd);
        host.hostEvent(facts.get());
        return Json();
    };
}

JsonHost::Step JsonClient::setSessionStep(const std::string&, const Json& request) {
    auto copy = std::make_shared<Json>(request);
    return [this, copy] {
        m_session.apply(*copy);
        m_uid = m_session.uid();
        return Json();
    };
}

JsonHost::Step JsonClient::packetStep(const std::string&, const Json& request) {
    if (!m_transport)
        throw JsonError("packet: the emulator back end answers by itself (\"backend\": \"transport\" takes packets)");
    JsonHost& host = *m_host;
    uint32_t uri = uint32Of(request, "uri");
    uint32_t code = uint32Of(request, "code", 200);
    std::string body = *JsonValueCodec::base64Decode(text(request["body"]));
    return [&host, uri, code, body] {
        host.deliver(uri, code, body);
        return Json();
    };
}

JsonHost::Step JsonClient::pushStep(const std::string&, const Json& request) {
    if (!m_emulator) throw JsonError("push: only the emulator back end sends pushes");
    std::map<std::string, std::string> args;
    if (auto it = request.find("args"); it != request.end()) {
        for (auto a = it->begin(); a != it->end(); ++a) {
            std::string name(a.key().data(), a.key().size());
            if (a->is_string())
                args[name] = text(*a);
            else if (auto n = JsonValueCodec::wholeNumber(*a))
                args[name] = std::to_string(*n);
            else
                throw JsonError("field 'args." + shown(name) + "': expected a string or a whole number");
        }
    }
    std::string name = text(request["name"]);
    JsonEmulatorBackend* emulator = m_emulator;
    return [emulator, name, args] {
        try {
            emulator->push(name, args);
        } catch (const std::invalid_argument& e) {
            throw JsonError("push: " + shown(e.what(), kMaxShownMessage));
        }
        return Json();
    };
}

JsonHost::Step JsonClient::faultStep(const std::string&, const Json& request) {
    if (!m_emulator) throw JsonError("fault: only the emulator back end has faults");
    auto copy = std::make_shared<Json>(request);
    std::string action = text(request["action"]);
    JsonEmulatorBackend* emulator = m_emulator;
    return [emulator, action, copy] {
        emulator->fault(action, *copy);
        return Json();
    };
}

// advance and getClock: the reply is the clock.
JsonHost::Step JsonClient::clockStep(const std::string& kind, const Json& request) {
    JsonHost& host = *m_host;
    if (kind == "advance" && !host.simulatedClock())
        throw JsonError("advance: the clock is the wall clock (\"clock\": \"simulated\" moves by advance)");
    uint64_t ms = kind == "advance" ? uint32Of(request, "ms") : 0;
    return [&host, ms] {
        if (ms) host.advance(ms);
        Json clock = Json::object();
        clock["@type"] = "clock";
        clock["simulated"] = host.simulatedClock();
        clock["now"] = host.now();
        return clock;
    };
}

// getTable, getFieldSet: in order with the other requests.
JsonHost::Step JsonClient::queryStep(const std::string&, const Json& request) {
    auto copy = std::make_shared<Json>(request);
    return [this, copy] { return query(*copy); };
}

Json JsonClient::query(const Json& request) {
    std::string kind = text(request["@type"]);
    const char* field = kind == "getTable" ? "table" : "fieldSet";
    const JsonTables::Container* c = JsonTables::find(text(request[field]));
    if (!c) throw JsonError(std::string("field '") + field + "': the account database has no such container");
    comptr<Data::IDatabase> db = Data::queryDatabase(m_uid.load());
    // Built under the answer budget (execute has one in force already; a
    // sent request gets its own), then measured whole.
    std::optional<AnswerBudget> own;
    if (!AnswerBudget::current()) own.emplace(m_maxAnswerBytes);
    Json answer = kind == "getTable" ? JsonTables::rows(db.get(), *c) : JsonTables::fieldSet(db.get(), *c);
    AnswerBudget::current()->check(JsonValueCodec::dump(answer).size());
    return answer;
}

}  // namespace linfojson
