// linfo::emulator::Emulator, the class liblogininfo-emulator.so exports: the
// library's own Emulator behind a pointer, so that the state and the
// services stay inside the library.

#include <utility>

#include "emulator/Emulator.h"
#include "emulator/EmulatorState.h"
#include "logininfo/emulator.h"

namespace linfo::emulator {

// The leading :: is needed: inside this namespace plain Emulator names the exported class, not the
// library's own.
struct Emulator::Impl {
    ::Emulator emulator;
};

Emulator::Emulator() : m_impl(std::make_unique<Impl>()) {}

Emulator::Emulator(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Emulator Emulator::fromJsonFile(const std::string& path) {
    // The inner emulator is built before the Impl is allocated, so a state that fails to load
    // throws with no exported object created.
    return Emulator(std::make_unique<Impl>(Impl{::Emulator::fromJsonFile(path)}));
}

Emulator Emulator::fromJsonText(const std::string& text) {
    return Emulator(std::make_unique<Impl>(Impl{::Emulator::fromJsonText(text)}));
}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it. A
// move hands over the pointer and leaves the source's m_impl null, so calling a forwarding method
// on the source would dereference null.
Emulator::~Emulator() = default;
Emulator::Emulator(Emulator&&) noexcept = default;
Emulator& Emulator::operator=(Emulator&&) noexcept = default;

std::vector<Packet> Emulator::onRequest(uint32_t uri, const std::string& service, const std::string& body) {
    return m_impl->emulator.onRequest(uri, service, body);
}

Packet Emulator::push(const std::string& name, const std::map<std::string, std::string>& args) {
    return m_impl->emulator.push(name, args);
}

std::vector<std::string> Emulator::pushNames() { return ::Emulator::pushNames(); }

std::vector<std::string> Emulator::pushArguments(const std::string& name) { return ::Emulator::pushArguments(name); }

std::vector<uint32_t> Emulator::requestUris() { return ::Emulator::requestUris(); }

Faults& Emulator::faults() { return m_impl->emulator.faults(); }

uint32_t Emulator::uid() const { return m_impl->emulator.uid(); }

// Changes the uid alone; profile and lists stay. After a change from 1001 to 2002, a profile
// request for 2002 gets the stored own profile, while 1001 is looked up among the other users.
void Emulator::setUid(uint32_t uid) { m_impl->emulator.state().uid = uid; }

const std::string& Emulator::accountName() const { return m_impl->emulator.state().udb; }

const std::string& Emulator::credential() const { return m_impl->emulator.credential(); }

uint32_t Emulator::time() const { return m_impl->emulator.state().time; }

// Affects later stamps only: the next successful profile update records this value, and times
// already recorded stay.
void Emulator::setTime(uint32_t seconds) { m_impl->emulator.state().time = seconds; }

std::vector<std::string> Emulator::takeDiagnostics() { return m_impl->emulator.takeDiagnostics(); }

const Handling& Emulator::lastHandling() const { return m_impl->emulator.lastHandling(); }

}  // namespace linfo::emulator
