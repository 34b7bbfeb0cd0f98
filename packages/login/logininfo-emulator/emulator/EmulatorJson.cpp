#include "emulator/EmulatorJson.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

struct ProfileName {
    const char* name;
    uint16_t key;
};

constexpr std::array<ProfileName, 13> kProfileNames{{
    {"nick", EmulatorKey::kNick},
    {"birthday", EmulatorKey::kBirthday},
    {"sex", EmulatorKey::kSex},
    {"resume", EmulatorKey::kResume},
    {"area", EmulatorKey::kArea},
    {"province", EmulatorKey::kProvince},
    {"city", EmulatorKey::kCity},
    {"validate", EmulatorKey::kValidate},
    {"updateTime", EmulatorKey::kUpdateTime},
    {"updateIp", EmulatorKey::kUpdateIp},
    {"points", EmulatorKey::kPoints},
    {"sign", EmulatorKey::kSign},
    {"imid", EmulatorKey::kImid},
}};

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw std::runtime_error(path.empty() ? what : path + ": " + what);
}

std::string member(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }

std::string element(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Reads one JSON object, member by member, with the path of each member for
// the error texts, and refuses members it was not asked about.
class ObjectReader {
public:
    ObjectReader(const json& j, std::string path) : m_json(j), m_path(std::move(path)) {
        if (!m_json.is_object()) fail(m_path, "expected an object");
    }

    // Call once every member has been read.
    void finish() const {
        for (const auto& [key, value] : m_json.items()) {
            if (!m_seen.contains(key)) fail(m_path, "unknown member \"" + key + "\"");
        }
    }

    const json* find(const char* key) {
        m_seen.insert(key);
        auto it = m_json.find(key);
        return it == m_json.end() ? nullptr : &*it;
    }

    const json& require(const char* key) {
        const json* j = find(key);
        if (!j) fail(m_path, std::string("missing member \"") + key + "\"");
        return *j;
    }

    uint32_t number(const char* key, uint32_t def = 0, uint32_t max = std::numeric_limits<uint32_t>::max()) {
        const json* j = find(key);
        return j ? numberOf(*j, member(m_path, key), max) : def;
    }

    uint64_t wideNumber(const char* key) {
        const json* j = find(key);
        if (!j) return 0;
        if (!j->is_number_unsigned()) fail(member(m_path, key), "expected a whole number from 0 to 2^64-1");
        return j->get<uint64_t>();
    }

    uint32_t requiredNumber(const char* key) {
        return numberOf(require(key), member(m_path, key), std::numeric_limits<uint32_t>::max());
    }

    std::string text(const char* key) {
        const json* j = find(key);
        return j ? textOf(*j, member(m_path, key)) : std::string();
    }

    bool flag(const char* key) {
        const json* j = find(key);
        if (!j) return false;
        if (!j->is_boolean()) fail(member(m_path, key), "expected true or false");
        return j->get<bool>();
    }

    // The member as an array, or null when absent.
    const json* array(const char* key) {
        const json* j = find(key);
        if (j && !j->is_array()) fail(member(m_path, key), "expected an array");
        return j;
    }

    std::string path(const char* key) const { return member(m_path, key); }

    static uint32_t numberOf(const json& j, const std::string& path, uint32_t max) {
        if (!j.is_number_unsigned() || j.get<uint64_t>() > max) {
            fail(path, "expected a whole number from 0 to " + std::to_string(max));
        }
        return static_cast<uint32_t>(j.get<uint64_t>());
    }

    static std::string textOf(const json& j, const std::string& path) {
        if (!j.is_string()) fail(path, "expected a string");
        return j.get<std::string>();
    }

private:
    const json& m_json;
    std::string m_path;
    std::set<std::string, std::less<>> m_seen;
};

EmulatorProfile readProfile(const json& j, const std::string& path) {
    if (!j.is_object()) fail(path, "expected an object");
    EmulatorProfile profile;
    for (const auto& item : j.items()) {
        // Named rather than a structured binding, which clang 14 does not let
        // a lambda capture.
        const std::string& name = item.key();
        const json& value = item.value();
        std::string at = path + "." + name;
        uint16_t key = 0;
        auto known = std::find_if(kProfileNames.begin(), kProfileNames.end(),
                                  [&](const ProfileName& p) { return name == p.name; });
        if (known != kProfileNames.end()) {
            key = known->key;
        } else if (!name.empty() && name.size() <= 5 &&
                   std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                   std::stoul(name) <= std::numeric_limits<uint16_t>::max()) {
            key = static_cast<uint16_t>(std::stoul(name));
        } else {
            fail(path, "unknown profile key \"" + name + "\" (a known name or a decimal key up to 65535)");
        }
        if (profile.contains(key)) fail(path, "profile key " + std::to_string(key) + " is given twice");
        if (value.is_string()) {
            profile[key] = value.get<std::string>();
        } else if (value.is_number_unsigned()) {
            profile[key] = std::to_string(value.get<uint64_t>());
        } else {
            fail(at, "expected a string or a whole number");
        }
    }
    return profile;
}

// Calls `read(object reader, path)` for each element of the array member
// `key`, and refuses a second element with the same `idKey`.
template <class F>
void eachElement(ObjectReader& parent, const char* key, const char* idKey, F read) {
    const json* list = parent.array(key);
    if (!list) return;
    std::set<uint32_t> ids;
    for (std::size_t i = 0; i < list->size(); ++i) {
        std::string path = element(parent.path(key), i);
        ObjectReader r((*list)[i], path);
        uint32_t id = r.requiredNumber(idKey);
        if (!ids.insert(id).second) fail(path, std::string(idKey) + " " + std::to_string(id) + " is listed twice");
        read(r, id, path);
        r.finish();
    }
}

void requireChannel(const EmulatorState& s, uint32_t sid, const std::string& path) {
    if (!s.channel(sid)) fail(path, "sid " + std::to_string(sid) + " is not one of \"channels\"");
}

EmulatorState readState(const json& doc) {
    EmulatorState s;
    ObjectReader top(doc, "");
    s.uid = top.requiredNumber("uid");
    // The value is not shown when it has the wrong type, like any other.
    s.credential = ObjectReader::textOf(top.require("credential"), "credential");
    s.udb = top.text("udb");
    s.time = top.number("time");
    s.memberRole = top.number("memberRole", 0, 0xFFFF);
    if (const json* p = top.find("profile")) s.profile = readProfile(*p, "profile");

    eachElement(top, "channels", "sid", [&](ObjectReader& r, uint32_t sid, const std::string&) {
        EmulatorChannel& c = s.channels[sid];
        c.asid = r.number("asid");
        c.pid = r.number("pid");
        c.users = r.number("users");
        c.name = r.text("name");
        c.owner = r.number("owner");
        c.type = r.number("type", 0, 0xFF);
        c.limit = r.flag("limit");
        c.isPublic = r.flag("public");
        c.logoIndex = r.number("logoIndex");
        c.logoUrl = r.text("logoUrl");
        c.sex = r.number("sex", 0, 0xFF);
        c.inviteCode = r.text("inviteCode");
    });
    eachElement(top, "users", "uid", [&](ObjectReader& r, uint32_t uid, const std::string&) {
        const json* p = r.find("profile");
        s.users[uid] = p ? readProfile(*p, r.path("profile")) : EmulatorProfile{};
    });
    eachElement(top, "favourites", "sid", [&](ObjectReader& r, uint32_t sid, const std::string& path) {
        requireChannel(s, sid, path);
        EmulatorFavourite& f = s.favourites[sid];
        f.remark = r.text("remark");
        f.collectedType = r.number("collectedType");
    });
    eachElement(top, "guilds", "sid", [&](ObjectReader& r, uint32_t sid, const std::string& path) {
        requireChannel(s, sid, path);
        EmulatorGuild& g = s.guilds[sid];
        g.role = r.number("role", 0, 0xFFFF);
        g.settle = r.flag("settle");
        g.jifen = r.number("jifen");
    });
    eachElement(top, "quickList", "sid", [&](ObjectReader& r, uint32_t sid, const std::string& path) {
        requireChannel(s, sid, path);
        s.quickList[sid] = r.number("tid");
    });
    eachElement(top, "leaveList", "sid", [&](ObjectReader& r, uint32_t sid, const std::string&) {
        const EmulatorChannel* c = s.channel(sid);
        EmulatorLeave& l = s.leaveList[sid];
        l.name = r.find("name") ? r.text("name") : (c ? c->name : std::string());
        l.asid = r.number("asid", c ? c->asid : 0);
        l.role = r.number("role");
        l.jifen = r.number("jifen");
        l.leaveTime = r.number("leaveTime");
        l.clearJifenTime = r.number("clearJifenTime");
        l.adminName = r.text("adminName");
        l.leaveOpUid = r.number("leaveOpUid");
    });
    eachElement(top, "applications", "sid", [&](ObjectReader& r, uint32_t sid, const std::string& path) {
        requireChannel(s, sid, path);
        s.applications[sid] = r.text("reason");
    });
    eachElement(top, "guildInfo", "uid", [&](ObjectReader& r, uint32_t uid, const std::string&) {
        EmulatorGuildInfo& info = s.guildInfo[uid];
        if (const json* list = r.array("entries")) {
            for (std::size_t i = 0; i < list->size(); ++i) {
                ObjectReader e((*list)[i], element(r.path("entries"), i));
                EmulatorGuildInfoEntry entry;
                entry.id = e.number("id");
                entry.name = e.text("name");
                entry.code = e.number("code", 0, 0xFFFF);
                entry.flag = e.flag("flag");
                entry.value1 = e.number("value1");
                entry.value2 = e.number("value2");
                e.finish();
                info.entries.push_back(std::move(entry));
            }
        }
        info.tailValue = r.number("tailValue", 0, 0xFF);
        info.tailFlag = r.flag("tailFlag");
    });
    eachElement(top, "roaming", "item", [&](ObjectReader& r, uint32_t item, const std::string&) {
        EmulatorRoamingItem& i = s.roaming[item];
        i.text = r.text("text");
        i.first = r.number("first");
        i.value = r.wideNumber("value");
    });
    eachElement(top, "components", "id",
                [&](ObjectReader& r, uint32_t id, const std::string&) { s.components[id] = r.text("text"); });
    eachElement(top, "templates", "id", [&](ObjectReader& r, uint32_t id, const std::string&) {
        EmulatorTemplate& t = s.templates[id];
        t.name = r.text("name");
        t.body = r.text("body");
    });
    eachElement(top, "airTickets", "ticket",
                [&](ObjectReader& r, uint32_t ticket, const std::string&) { s.airTickets[ticket] = r.number("sid"); });
    if (const json* j = top.find("safety")) {
        ObjectReader r(*j, "safety");
        s.safety.level = r.number("level");
        s.safety.value2 = r.number("value2", 0, 0xFFFF);
        s.safety.text1 = r.text("text1");
        s.safety.text2 = r.text("text2");
        r.finish();
    }
    s.beginner = top.flag("beginner");
    if (const json* list = top.array("onlineClients")) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            ObjectReader r((*list)[i], element("onlineClients", i));
            s.onlineClients.push_back(EmulatorOnlineClient{r.text("text"), r.number("number")});
            r.finish();
        }
    }
    for (auto [key, target] : {std::pair{"pipChannels", &s.pipChannels}, std::pair{"pipUsers", &s.pipUsers}}) {
        eachElement(top, key, "number", [&, t = target](ObjectReader& r, uint32_t number, const std::string&) {
            EmulatorPipEntry& e = (*t)[number];
            e.name = r.text("name");
            e.mid = r.text("mid");
        });
    }
    for (auto [key, target] : {std::pair{"authTokens", &s.authTokens}, std::pair{"genericInfo", &s.genericInfo}}) {
        const json* j = top.find(key);
        if (!j) continue;
        if (!j->is_object()) fail(key, "expected an object");
        for (const auto& [name, value] : j->items())
            (*target)[name] = ObjectReader::textOf(value, member(key, name.c_str()));
    }
    top.finish();
    return s;
}

ordered profileJson(const EmulatorProfile& profile) {
    ordered out = ordered::object();
    for (const auto& [key, value] : profile) {
        auto known = std::find_if(kProfileNames.begin(), kProfileNames.end(),
                                  [key = key](const ProfileName& p) { return p.key == key; });
        out[known != kProfileNames.end() ? std::string(known->name) : std::to_string(key)] = value;
    }
    return out;
}

}  // namespace

EmulatorState EmulatorJson::parse(const std::string& text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // nlohmann ends its text with the bytes it last read, which may be
        // part of the credential: keep only the position and the kind.
        std::string what = e.what();
        if (auto at = what.find("; last read"); at != std::string::npos) what.erase(at);
        if (auto at = what.find("] "); at != std::string::npos) what.erase(0, at + 2);
        throw std::runtime_error("not valid JSON: " + what);
    }
    return readState(doc);
}

EmulatorState EmulatorJson::readFile(const std::string& path) {
    // The name is looked at before it is opened: a device, a pipe (whose
    // open may wait for a writer) or a folder is refused. The read then
    // stops one byte past the bound, so that a file that grows, or is
    // swapped for a larger one after the look, is refused as well.
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    if (!ec && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found) {
        throw std::runtime_error(path + ": is not a regular file (a device, a pipe or a socket), not a state file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read: " + std::strerror(errno));
    std::string text;
    text.resize(kMaxFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw std::runtime_error(path + ": cannot be read: " + std::strerror(errno));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) {
        throw std::runtime_error(path + ": is larger than " + std::to_string(kMaxFileBytes) + " bytes");
    }
    try {
        return parse(text);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

std::string EmulatorJson::write(const EmulatorState& s, bool withCredential) {
    ordered doc = ordered::object();
    doc["uid"] = s.uid;
    doc["credential"] = withCredential ? s.credential : std::string("<hidden>");
    doc["udb"] = s.udb;
    doc["time"] = s.time;
    doc["memberRole"] = s.memberRole;
    doc["profile"] = profileJson(s.profile);
    doc["channels"] = ordered::array();
    for (const auto& [sid, c] : s.channels) {
        doc["channels"].push_back({{"sid", sid},
                                   {"asid", c.asid},
                                   {"pid", c.pid},
                                   {"users", c.users},
                                   {"name", c.name},
                                   {"owner", c.owner},
                                   {"type", c.type},
                                   {"limit", c.limit},
                                   {"public", c.isPublic},
                                   {"logoIndex", c.logoIndex},
                                   {"logoUrl", c.logoUrl},
                                   {"sex", c.sex},
                                   {"inviteCode", c.inviteCode}});
    }
    doc["users"] = ordered::array();
    for (const auto& [uid, profile] : s.users)
        doc["users"].push_back({{"uid", uid}, {"profile", profileJson(profile)}});
    doc["favourites"] = ordered::array();
    for (const auto& [sid, f] : s.favourites) {
        doc["favourites"].push_back({{"sid", sid}, {"remark", f.remark}, {"collectedType", f.collectedType}});
    }
    doc["guilds"] = ordered::array();
    for (const auto& [sid, g] : s.guilds) {
        doc["guilds"].push_back({{"sid", sid}, {"role", g.role}, {"settle", g.settle}, {"jifen", g.jifen}});
    }
    doc["quickList"] = ordered::array();
    for (const auto& [sid, tid] : s.quickList) doc["quickList"].push_back({{"sid", sid}, {"tid", tid}});
    doc["leaveList"] = ordered::array();
    for (const auto& [sid, l] : s.leaveList) {
        doc["leaveList"].push_back({{"sid", sid},
                                    {"name", l.name},
                                    {"asid", l.asid},
                                    {"role", l.role},
                                    {"jifen", l.jifen},
                                    {"leaveTime", l.leaveTime},
                                    {"clearJifenTime", l.clearJifenTime},
                                    {"adminName", l.adminName},
                                    {"leaveOpUid", l.leaveOpUid}});
    }
    doc["applications"] = ordered::array();
    for (const auto& [sid, reason] : s.applications) doc["applications"].push_back({{"sid", sid}, {"reason", reason}});
    doc["guildInfo"] = ordered::array();
    for (const auto& [uid, info] : s.guildInfo) {
        ordered entries = ordered::array();
        for (const EmulatorGuildInfoEntry& e : info.entries) {
            entries.push_back({{"id", e.id},
                               {"name", e.name},
                               {"code", e.code},
                               {"flag", e.flag},
                               {"value1", e.value1},
                               {"value2", e.value2}});
        }
        doc["guildInfo"].push_back(
            {{"uid", uid}, {"entries", entries}, {"tailValue", info.tailValue}, {"tailFlag", info.tailFlag}});
    }
    doc["roaming"] = ordered::array();
    for (const auto& [item, r] : s.roaming) {
        doc["roaming"].push_back({{"item", item}, {"text", r.text}, {"first", r.first}, {"value", r.value}});
    }
    doc["components"] = ordered::array();
    for (const auto& [id, text] : s.components) doc["components"].push_back({{"id", id}, {"text", text}});
    doc["templates"] = ordered::array();
    for (const auto& [id, t] : s.templates) {
        doc["templates"].push_back({{"id", id}, {"name", t.name}, {"body", t.body}});
    }
    doc["airTickets"] = ordered::array();
    for (const auto& [ticket, sid] : s.airTickets) doc["airTickets"].push_back({{"ticket", ticket}, {"sid", sid}});
    doc["safety"] = {
        {"level", s.safety.level}, {"value2", s.safety.value2}, {"text1", s.safety.text1}, {"text2", s.safety.text2}};
    doc["beginner"] = s.beginner;
    doc["onlineClients"] = ordered::array();
    for (const EmulatorOnlineClient& c : s.onlineClients) {
        doc["onlineClients"].push_back({{"text", c.text}, {"number", c.number}});
    }
    for (auto [key, source] : {std::pair{"pipChannels", &s.pipChannels}, std::pair{"pipUsers", &s.pipUsers}}) {
        doc[key] = ordered::array();
        for (const auto& [number, e] : *source)
            doc[key].push_back({{"number", number}, {"name", e.name}, {"mid", e.mid}});
    }
    doc["authTokens"] = ordered::object();
    for (const auto& [text, token] : s.authTokens) doc["authTokens"][text] = token;
    doc["genericInfo"] = ordered::object();
    for (const auto& [key, value] : s.genericInfo) doc["genericInfo"][key] = value;
    return doc.dump(2, ' ', false, ordered::error_handler_t::replace) + "\n";
}
