#include "emulator/EmulatorPushes.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "protocol/LInfoUserMessages.h"
#include "protocol/LInfoMiscMessages.h"
#include "emulator/EmulatorRoutes.h"
#include "emulator/NumberText.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

struct Arg {
    const char* name;
    const char* fallback;
};

// The arguments of one push, checked against what the push takes.
class PushArgs {
public:
    PushArgs(std::string push, const std::vector<Arg>& declared, const std::map<std::string, std::string>& given)
        : m_push(std::move(push)), m_declared(declared), m_given(given) {
        for (const auto& [name, value] : given) {
            if (!declaredArg(name)) {
                std::string takes;
                for (const Arg& a : declared) takes += (takes.empty() ? "" : ", ") + std::string(a.name);
                throw std::invalid_argument("push " + m_push + " has no argument \"" + name + "\"" +
                                            (takes.empty() ? "; it takes none" : "; it takes " + takes));
            }
        }
    }

    std::string text(const char* name) const {
        auto it = m_given.find(name);
        if (it != m_given.end()) return it->second;
        const Arg* arg = declaredArg(name);
        // Every name the pushes ask for is declared; an undeclared one reads empty.
        return arg ? arg->fallback : std::string();
    }

    uint32_t number(const char* name, uint32_t max = 0xFFFFFFFFu) const {
        try {
            return static_cast<uint32_t>(NumberText::parse(text(name), max, name));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("push " + m_push + ": " + e.what());
        }
    }

private:
    const Arg* declaredArg(const std::string& name) const {
        auto it = std::find_if(m_declared.begin(), m_declared.end(), [&](const Arg& a) { return name == a.name; });
        return it == m_declared.end() ? nullptr : &*it;
    }

    std::string m_push;
    const std::vector<Arg>& m_declared;
    const std::map<std::string, std::string>& m_given;
};

struct Push {
    const char* name;
    std::vector<Arg> args;
    EmulatorPacket (*build)(const EmulatorState&, const PushArgs&);
};

EmulatorPacket resync(const EmulatorState&, const PushArgs&) {
    return EmulatorRoutes::answer<linfo::uri::kSyncQList>(PEmpty());
}

EmulatorPacket text(const EmulatorState&, const PushArgs& a) {
    PString m;
    m.text = a.text("text");
    return EmulatorRoutes::answer<linfo::uri::kServerText>(m);
}

EmulatorPacket notice(const EmulatorState&, const PushArgs& a) {
    PServerNotice m;
    m.value1 = a.number("value1");
    m.value2 = a.number("value2");
    m.text1 = a.text("text1");
    m.value3 = a.number("value3");
    m.text2 = a.text("text2");
    m.value4 = a.number("value4");
    m.flag = static_cast<uint8_t>(a.number("flag", 0xFF));
    return EmulatorRoutes::answer<linfo::uri::kServerNotice>(m);
}

EmulatorPacket code(const EmulatorState&, const PushArgs& a) {
    PUint32String m;
    m.value = a.number("value");
    m.text = a.text("text");
    return EmulatorRoutes::answer<linfo::uri::kGetCodeRes>(m);
}

EmulatorPacket online(const EmulatorState&, const PushArgs& a) {
    POnlineStatusNotify m;
    m.state = static_cast<uint8_t>(a.number("state", 0xFF));
    m.platform = static_cast<uint8_t>(a.number("platform", 0xFF));
    m.client = static_cast<uint8_t>(a.number("client", 0xFF));
    m.appId = static_cast<uint8_t>(a.number("appId", 0xFF));
    m.appDescription = a.text("appDescription");
    m.clientFrom = a.text("clientFrom");
    return EmulatorRoutes::answer<linfo::uri::kOnlineStatusNotify>(m);
}

EmulatorPacket version(const EmulatorState&, const PushArgs& a) {
    PPushVersionInfo m;
    m.value = a.number("value");
    m.text = a.text("text");
    return EmulatorRoutes::answer<linfo::uri::kPushVersionInfo>(m);
}

EmulatorPacket data(const EmulatorState&, const PushArgs& a) {
    PTextPair m;
    m.value = a.number("value");
    m.key = a.text("key");
    m.data = a.text("data");
    return EmulatorRoutes::answer<linfo::uri::kPushDataToClient>(m);
}

const std::vector<Push>& pushes() {
    static const std::vector<Push> all{
        {"resync", {}, &resync},
        {"text", {{"text", "Welcome to the emulator."}}, &text},
        {"notice",
         {{"value1", "1"},
          {"value2", "0"},
          {"text1", "Maintenance tonight"},
          {"value3", "0"},
          {"text2", "The servers restart at 02:00."},
          {"value4", "0"},
          {"flag", "1"}},
         &notice},
        {"code", {{"value", "0"}, {"text", "123456"}}, &code},
        {"online",
         {{"state", "1"},
          {"platform", "2"},
          {"client", "3"},
          {"appId", "0"},
          {"appDescription", "voice"},
          {"clientFrom", "mobile/android 7.4"}},
         &online},
        {"version", {{"value", "0"}, {"text", "9.2.0"}}, &version},
        {"data", {{"value", "0"}, {"key", "itna/biz"}, {"data", "hello"}}, &data},
    };
    return all;
}

const Push& find(const std::string& name) {
    for (const Push& p : pushes()) {
        if (name == p.name) return p;
    }
    std::string known;
    for (const Push& p : pushes()) known += (known.empty() ? "" : ", ") + std::string(p.name);
    throw std::invalid_argument("unknown push \"" + name + "\"; known: " + known);
}

}  // namespace

EmulatorPacket EmulatorPushes::build(const EmulatorState& state, const std::string& name,
                                     const std::map<std::string, std::string>& args) {
    const Push& p = find(name);
    return p.build(state, PushArgs(name, p.args, args));
}

std::vector<std::string> EmulatorPushes::names() {
    std::vector<std::string> out;
    for (const Push& p : pushes()) out.emplace_back(p.name);
    return out;
}

std::vector<std::string> EmulatorPushes::arguments(const std::string& name) {
    std::vector<std::string> out;
    for (const Arg& a : find(name).args) out.push_back(std::string(a.name) + "=" + a.fallback);
    return out;
}
