#include "sox/Marshallable.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "sox/PackBuffer.h"

namespace sox {

std::ostream& Marshallable::trace(std::ostream& os) const { return os << "trace Marshallable [ not immplement ]"; }

Value Marshallable::toValue() const {
    std::string raw = packToString(*this);
    ValueBudget::charge(sizeof(Value::Field) + raw.size());
    Value v = Value::record();
    v.add("raw", Value::ofBytes(std::move(raw)));
    return v;
}

void Marshallable::fromValue(const Value&) {
    throw std::invalid_argument("this message declares no fields that a value could set");
}

bool Marshallable::packExactly(std::string&) const { return false; }

std::string packToString(const Marshallable& message) {
    std::string exact;
    if (message.packExactly(exact)) return exact;
    PackBuffer buffer;
    Pack pack(buffer);
    message.marshal(pack);
    if (pack.size() == 0) return std::string();
    return pack.str();
}

// Bytes that the message leaves unread raise no error here.
void unpackFromString(Marshallable& message, std::string_view bytes) {
    Unpack unpack(bytes.data(), bytes.size());
    message.unmarshal(unpack);
}

}  // namespace sox
