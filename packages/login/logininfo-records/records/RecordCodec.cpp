#include "records/RecordCodec.h"

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <stdexcept>
#include <type_traits>

#include "logininfo/LInfoRecords.h"
#include "protocomm/ProtoA2U.h"
#include "sox/PropSet.h"

namespace {

using sox::Value;

// ---- how one member shows and is set ------------------------------------

template <class K, class V>
Value show(const std::pair<const K, V>& e);

template <class T>
Value show(const T& v);

// A record's declared fields, by their names.
template <class R>
Value showFields(const R& r) {
    Value v = Value::record();
    std::apply([&](const auto&... f) { (v.add(f.name, show(r.*(f.member))), ...); }, R::fields());
    return v;
}

template <class T>
Value show(const T& v) {
    if constexpr (linfo::DeclaredRecord<T>)
        return showFields(v);
    else if constexpr (std::is_same_v<T, bool>)
        return Value::ofBool(v);
    else if constexpr (std::is_integral_v<T>)
        return Value::ofNumber(static_cast<uint64_t>(v));
    else if constexpr (std::is_same_v<T, std::string>) {
        sox::ValueBudget::charge(v.size());
        return Value::ofBytes(v);
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        sox::ValueBudget::charge(v.size());
        return Value::ofBytes(ProtoA2U::app2net(v));
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_base_of_v<sox::Marshallable, std::remove_cvref_t<std::remove_pointer_t<T>>>)
        // A decoded message (a property set, a user-info answer): its fields
        // by the names it declares.
        return v ? v->toValue() : Value::record();
    else if constexpr (std::is_pointer_v<T>)
        return v ? show(*v) : Value::record();
    else {
        // Charged to the budget in force (a record may carry millions of
        // entries) before the slots are made.
        Value list = Value::list();
        sox::ValueBudget::chargeSlots(std::size(v), sizeof(Value));
        list.items.reserve(std::size(v));
        for (const auto& e : v) list.items.push_back(show(e));
        return list;
    }
}

template <class K, class V>
Value show(const std::pair<const K, V>& e) {
    Value v = Value::record();
    v.add("key", show(e.first));
    v.add("value", show(e.second));
    return v;
}

// Storage for what a request's pointer fields point at.
struct Arena {
    std::vector<std::unique_ptr<std::string>> strings;
    std::vector<std::unique_ptr<std::vector<uint32_t>>> numbers;
    std::vector<std::unique_ptr<std::vector<LInfoComponentItem>>> items;
    std::vector<std::unique_ptr<PropSet>> messages;
};

uint64_t numberOf(const Value& v) {
    if (v.type == Value::Type::Bool) return v.flag ? 1 : 0;
    if (v.type != Value::Type::Number) throw std::invalid_argument("expected a number");
    return v.number;
}

template <class R>
void setFields(R& record, const Value& fields, Arena& arena, bool strict);

template <class T>
void set(T& member, const Value& v, Arena& arena) {
    if constexpr (std::is_same_v<T, bool>) {
        member = numberOf(v) != 0;
    } else if constexpr (std::is_integral_v<T>) {
        uint64_t n = numberOf(v);
        if (n > std::numeric_limits<T>::max()) throw std::invalid_argument("number too large for the field");
        member = static_cast<T>(n);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (v.type != Value::Type::Bytes) throw std::invalid_argument("expected a string");
        member = v.bytes;
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        if (v.type != Value::Type::Bytes) throw std::invalid_argument("expected a string");
        member = ProtoA2U::net2app(v.bytes);
    } else if constexpr (std::is_same_v<T, const std::string*>) {
        if (v.type != Value::Type::Bytes) throw std::invalid_argument("expected a string");
        arena.strings.push_back(std::make_unique<std::string>(v.bytes));
        member = arena.strings.back().get();
    } else if constexpr (std::is_same_v<T, const std::vector<uint32_t>*>) {
        if (v.type != Value::Type::List) throw std::invalid_argument("expected a list of numbers");
        auto list = std::make_unique<std::vector<uint32_t>>();
        for (const Value& e : v.items) list->push_back(static_cast<uint32_t>(numberOf(e)));
        arena.numbers.push_back(std::move(list));
        member = arena.numbers.back().get();
    } else if constexpr (std::is_same_v<T, const std::vector<LInfoComponentItem>*>) {
        if (v.type != Value::Type::List) throw std::invalid_argument("expected a list of {number, text}");
        auto list = std::make_unique<std::vector<LInfoComponentItem>>();
        for (const Value& e : v.items) {
            LInfoComponentItem item;
            setFields(item, e, arena, false);
            list->push_back(std::move(item));
        }
        arena.items.push_back(std::move(list));
        member = arena.items.back().get();
    } else if constexpr (std::is_same_v<T, const sox::Marshallable*>) {
        // The update message that a user interface builds: a property set of
        // the changed keys, written as {props=[{key=2, value="nick"}]}.
        auto message = std::make_unique<PropSet>();
        message->fromValue(v);
        arena.messages.push_back(std::move(message));
        member = arena.messages.back().get();
    } else {
        throw std::invalid_argument("this field cannot be set from a scenario");
    }
}

// Sets the record's fields named in `fields`. Strict: a name the record
// does not declare is an error (for an entry of a list it is ignored).
template <class R>
void setFields(R& record, const Value& fields, Arena& arena, bool strict) {
    for (const auto& field : fields.fields) {
        // Named references rather than a structured binding, which clang 14
        // does not let a lambda capture.
        const std::string& fname = field.first;
        const Value& fvalue = field.second;
        bool found = false;
        std::apply(
            [&](const auto&... f) {
                auto one = [&](const auto& member) {
                    if (found || fname != member.name) return;
                    found = true;
                    auto& target = record.*(member.member);
                    // A pointer field given as the word null stays a null pointer.
                    if constexpr (std::is_pointer_v<std::remove_reference_t<decltype(target)>>) {
                        if (fvalue.type == Value::Type::Record && fvalue.fields.empty()) return;
                    }
                    set(target, fvalue, arena);
                };
                (one(f), ...);
                (void)one;
            },
            R::fields());
        if (!found && strict) throw std::invalid_argument(std::string(R::kName) + " has no field " + fname);
    }
}

// ---- the record types: from the lists of the public headers --------------

struct RecordType {
    std::string name;
    std::vector<std::string> fields;
    std::function<Value(const void*)> show;
    std::function<std::unique_ptr<RecordCodec::Request>(const Value&)> build;
};

template <class R>
class RequestOf : public RecordCodec::Request {
public:
    const void* record() const override { return &value; }
    R value;
    Arena arena;
};

template <class R>
RecordType recordType() {
    RecordType t;
    t.name = R::kName;
    std::apply([&](const auto&... f) { (t.fields.push_back(f.name), ...); }, R::fields());
    t.show = [](const void* p) { return showFields(*static_cast<const R*>(p)); };
    t.build = [](const Value& fields) {
        auto req = std::make_unique<RequestOf<R>>();
        setFields(req->value, fields, req->arena, true);
        return std::unique_ptr<RecordCodec::Request>(std::move(req));
    };
    return t;
}

template <class... R>
std::map<uint32_t, RecordType> tableOf(std::tuple<R...>*) {
    std::map<uint32_t, RecordType> t;
    (t.emplace(R::kId, recordType<R>()), ...);
    return t;
}

const std::map<uint32_t, RecordType>& requestTypes() {
    static const std::map<uint32_t, RecordType> table = tableOf(static_cast<linfo::RequestRecords*>(nullptr));
    return table;
}

const std::map<uint32_t, RecordType>& eventTypes() {
    static const std::map<uint32_t, RecordType> table = tableOf(static_cast<linfo::EventRecords*>(nullptr));
    return table;
}

}  // namespace

std::unique_ptr<RecordCodec::Request> RecordCodec::buildRequest(uint32_t id, const sox::Value& fields) {
    const auto& table = requestTypes();
    auto it = table.find(id);
    if (it == table.end()) {
        // An id outside the user-interface range: a bare record, so that the
        // host can show what the module does with an id it does not know.
        // Inside the range every id the module takes has its layout here.
        if (id >= linfo::kFirstRequestId && id <= linfo::kLastRequestId) {
            throw std::invalid_argument("request " + std::to_string(id) + " is not one the module takes");
        }
        auto req = std::make_unique<RequestOf<LInfoRequest>>();
        req->value.id = id;
        if (!fields.fields.empty()) throw std::invalid_argument("request " + std::to_string(id) + " has no fields");
        return req;
    }
    return it->second.build(fields);
}

std::string RecordCodec::requestName(uint32_t id) {
    const auto& table = requestTypes();
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second.name;
}

std::string RecordCodec::eventName(uint32_t id) {
    const auto& table = eventTypes();
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second.name;
}

sox::Value RecordCodec::eventValue(const void* record) {
    uint32_t id = 0;
    std::memcpy(&id, record, sizeof id);
    const auto& table = eventTypes();
    auto it = table.find(id);
    return it == table.end() ? Value::record() : it->second.show(record);
}

std::vector<uint32_t> RecordCodec::requestIds() {
    std::vector<uint32_t> ids;
    for (const auto& [id, t] : requestTypes()) ids.push_back(id);
    return ids;
}

std::vector<uint32_t> RecordCodec::eventIds() {
    std::vector<uint32_t> ids;
    for (const auto& [id, t] : eventTypes()) ids.push_back(id);
    return ids;
}

std::vector<std::string> RecordCodec::requestFields(uint32_t id) {
    auto it = requestTypes().find(id);
    return it == requestTypes().end() ? std::vector<std::string>() : it->second.fields;
}

std::vector<std::string> RecordCodec::eventFields(uint32_t id) {
    auto it = eventTypes().find(id);
    return it == eventTypes().end() ? std::vector<std::string>() : it->second.fields;
}
