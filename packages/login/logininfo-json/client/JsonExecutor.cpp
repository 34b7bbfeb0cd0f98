#include "JsonExecutor.h"

#include "JsonClient.h"
#include "JsonError.h"
#include "JsonObjectCatalog.h"
#include "JsonRecords.h"
#include "JsonTables.h"
#include "JsonValueCodec.h"
#include "protocol/LInfoMessageCatalog.h"
#include "sox/PacketError.h"
#include "sox/Value.h"

namespace linfojson {

namespace {

// Being thread-local, it is seen only by a lastError request made on the thread that called
// logininfo_json_create.
thread_local std::string t_lastError;

JsonString js(const std::string& s) { return JsonString(s.data(), s.size()); }

// Copies by length, so a zero byte inside the string does not cut it short. The value must be a
// string.
std::string text(const Json& j) {
    const JsonString& s = j.get_ref<const JsonString&>();
    return std::string(s.data(), s.size());
}

Json uriList(const LInfoMessageCatalog& catalog, bool requests) {
    Json list = Json::array();
    for (uint32_t uri : requests ? catalog.requestUris() : catalog.responseUris()) {
        // The URI was just listed by the same catalog for the same direction, so the entry is used
        // without a null test.
        const auto* e = requests ? catalog.request(uri) : catalog.response(uri);
        Json one = Json::object();
        one["uri"] = uri;
        one["name"] = e->name;
        list.push_back(std::move(one));
    }
    return list;
}

}  // namespace

void JsonExecutor::setLastError(const std::string& message) { t_lastError = message; }

std::string JsonExecutor::execute(JsonClient* client, std::string_view textIn) {
    const std::size_t maxExtra = client ? client->maxExtraBytes() : JsonClient::kDefaultMaxExtraBytes;
    AnswerBudget budget(client ? client->maxAnswerBytes() : AnswerBudget::kDefaultBytes);
    Json extra;
    std::string text;
    try {
        Json answer;
        try {
            Json request = JsonValueCodec::parse(textIn, &extra);
            if (!request.is_object()) throw JsonError("expected an object");
            if (auto it = request.find("@extra"); it != request.end()) extra = *it;
            if (!JsonClient::extraFits(extra, maxExtra)) {
                extra = Json();
                throw JsonError(JsonClient::extraTooLong(maxExtra));
            }
            answer = run(client, request);
            text = JsonValueCodec::dump(answer);
            budget.check(text.size());
        } catch (const std::exception& e) {
            answer = JsonClient::refusal(e, extra, maxExtra);
        }
        if (answer["@type"] == "error" || !extra.is_null()) {
            // The answer itself is dropped before its error is written.
            std::string().swap(text);
            if (!extra.is_null()) answer["@extra"] = std::move(extra);
            text = JsonValueCodec::dump(answer);
        }
    } catch (const std::exception&) {
        text = R"({"@type":"error","message":"out of memory"})";
    }
    return text;
}

Json JsonExecutor::run(JsonClient* client, const Json& request) {
    auto type = request.find("@type");
    if (type == request.end() || !type->is_string())
        throw JsonError("field '@type': expected the kind's name, a string");
    std::string kind = text(*type);
    const JsonObjectCatalog::Kind* decl = JsonObjectCatalog::input(kind, JsonObjectCatalog::Use::Execute);
    if (!decl && (kind == "getTable" || kind == "getFieldSet")) {
        decl = JsonObjectCatalog::input(kind, JsonObjectCatalog::Use::Send);
    }
    if (!decl) throw JsonError("field '@type': execute takes no kind '" + shown(kind) + "'");
    JsonObjectCatalog::check(*decl, request);
    Json out = Json::object();
    const LInfoMessageCatalog& catalog = LInfoMessageCatalog::instance();
    if (kind == "decode") {
        uint32_t uri = uint32Of(request, "uri");
        std::string direction = request.contains("direction") ? text(request["direction"]) : "response";
        if (direction != "response" && direction != "request") {
            throw JsonError("field 'direction': expected \"response\" or \"request\"");
        }
        const auto* entry = direction == "response" ? catalog.response(uri) : catalog.request(uri);
        if (!entry)
            throw JsonError("field 'uri': the module has no " + direction + " message under " + std::to_string(uri));
        std::string body = *JsonValueCodec::base64Decode(text(request["body"]));
        auto message = entry->make();
        // A captured profile request holds the credential: wiped before the
        // message goes.
        struct WipeSecrets {
            sox::Marshallable& m;
            ~WipeSecrets() { m.wipeSecrets(); }
        } wipeSecrets{*message};
        try {
            sox::unpackFromString(*message, body);
        } catch (const sox::PacketError& e) {
            throw JsonError(std::string("field 'body': does not decode as ") + entry->name + ": " + e.what());
        }
        out["@type"] = "message";
        out["uri"] = uri;
        out["direction"] = js(direction);
        out["name"] = entry->name;
        // The value tree is bounded by the answer's budget before any of it
        // is made: a message whose tree alone passes it (a compressed list of
        // millions of numbers) is refused as the answer it would become.
        const std::size_t answerLimit =
            AnswerBudget::current() ? AnswerBudget::current()->limit() : AnswerBudget::kDefaultBytes;
        sox::Value fields;
        try {
            sox::ValueBudget tree(AnswerBudget::valueTreeBytes(answerLimit));
            fields = message->toValue();
        } catch (const sox::ValueTooLarge&) {
            throw JsonError(AnswerBudget::tooLong(answerLimit));
        }
        out["fields"] = JsonValueCodec::toJson(fields);
    } else if (kind == "getUris") {
        out["@type"] = "uris";
        out["requests"] = uriList(catalog, true);
        out["responses"] = uriList(catalog, false);
    } else if (kind == "getIds") {
        out["@type"] = "ids";
        Json requests = Json::array();
        for (uint32_t id : JsonRecords::requestIds())
            requests.push_back({{"id", id}, {"name", js(RecordCodec::requestName(id))}});
        Json events = Json::array();
        for (uint32_t id : JsonRecords::eventIds())
            events.push_back({{"id", id}, {"name", js(RecordCodec::eventName(id))}});
        out["requests"] = std::move(requests);
        out["events"] = std::move(events);
    } else if (kind == "listTables") {
        out["@type"] = "tables";
        Json list = Json::array();
        for (const JsonTables::Container& c : JsonTables::all()) list.push_back(JsonTables::describe(c));
        out["tables"] = std::move(list);
    } else if (kind == "describeTable") {
        const JsonTables::Container* c = JsonTables::find(text(request["table"]));
        if (!c) throw JsonError("field 'table': the account database has no such container");
        out = JsonTables::describe(*c);
    } else if (kind == "lastError") {
        out["@type"] = "lastError";
        out["message"] = js(t_lastError);
    } else {
        if (!client) throw JsonError(kind + " reads a client's account database: give the handle");
        out = client->query(request);
    }
    return out;
}

}  // namespace linfojson
