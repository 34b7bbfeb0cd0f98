#pragma once

/// \file
/// liblogininfo-emulator: the back end of the login-info services, emulated
/// in the host's own process, for a host's tests and for user interfaces
/// that run without a server.
///
/// The host loads the module as always (logininfo/Host.h) and, instead of
/// sending each request the module hands to sendRequest over the network,
/// gives it to Emulator::onRequest: its URI, the service it is addressed to
/// and the body the host marshalled (sox::packToString of the record's
/// payload). The packets that come back are what the services answer; the
/// host delivers each to the module's onResponse as a sox::BytesPacket of
/// (uri, code, body), after its delayMs. Server pushes are made with push()
/// and delivered the same way.
///
/// The emulator starts from an account state: the built-in demo account
/// (uid 1001, account name "demo", four favourites, three guilds, ...; the
/// same state as the file share/logininfo/demo-account.json of the installed
/// prefix), or a JSON state as `logininfo-sim --state` reads it. It
/// keeps that state as the requests change it (a favourite added, a guild
/// left) and answers later requests from it.
///
/// Threads: an Emulator is not synchronized; one thread at a time may call
/// it (the host's thread that drives the module, as a rule). Distinct
/// Emulator objects are independent. The static functions may be called
/// from any thread.
///
/// Exceptions: the functions that document one throw only that one (and
/// std::bad_alloc); an emulator that threw is unchanged. No function keeps
/// a reference to its arguments past its return.
///
/// Link the CMake target logininfo::emulator (or pkg-config
/// logininfo-emulator); this header needs only the C++20 standard library.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(LINFO_EMULATOR_BUILD)
/// Marks what liblogininfo-emulator exports (the library hides every other
/// symbol); empty for its users.
#define LINFO_EMULATOR_API __attribute__((visibility("default")))
#else
#define LINFO_EMULATOR_API
#endif

/// The emulated back end of the login-info services (liblogininfo-emulator).
namespace linfo::emulator {

/// One packet for the module's onResponse: an answer or a push.
struct Packet {
    uint32_t uri = 0;      ///< the packet's URI
    uint32_t code = 200;   ///< the result code of the packet
    std::string body;      ///< the marshalled message, as the module unmarshals it
    uint64_t delayMs = 0;  ///< after the request that caused it
    /// What the faults did to it: the delay they added (part of delayMs).
    uint64_t faultDelayMs = 0;
    /// The code the service gave when a code fault replaced it (0: no code
    /// fault).
    uint32_t codeBefore = 0;
};

/// What the emulator did with the last request it was given.
struct Handling {
    bool dropped = false;    ///< a drop fault took it: no answer, no change
    uint32_t dropsLeft = 0;  ///< how many more of its URI the fault drops
};

/// Faults, keyed by request URI; each applies to the answers of that request.
/// The host edits them directly (Emulator::faults()); they take effect from
/// the next request on.
struct Faults {
    std::map<uint32_t, uint32_t> drop;     ///< request URI -> how many more to drop
    std::map<uint32_t, uint64_t> delayMs;  ///< request URI -> answer delay
    std::map<uint32_t, uint32_t> code;     ///< request URI -> result code of its answer
};

/// The emulated services, over one account state: the host hands it the
/// module's requests and delivers the packets it returns.
class LINFO_EMULATOR_API Emulator {
public:
    /// The built-in demo account.
    Emulator();
    /// A starting state from a JSON file or text (the form of
    /// demo-account.json). Throws std::runtime_error whose what() names the
    /// member at fault ("favourites[1].sid: ...") and, for a file, starts
    /// with its path; the text never holds the credential. A file is read
    /// whole into memory; only a regular file of at most 16 MiB is taken
    /// ("PATH: is larger than 16777216 bytes", "PATH: is not a regular file
    /// ..." otherwise).
    static Emulator fromJsonFile(const std::string& path);
    /// A starting state from JSON text, as fromJsonFile reads a file. Throws
    /// std::runtime_error whose what() names the member at fault.
    static Emulator fromJsonText(const std::string& text);

    ~Emulator();
    /// Movable, not copyable. A moved-from emulator may only be destroyed or
    /// assigned to.
    Emulator(Emulator&&) noexcept;
    /// Takes `other`'s state; the state held before is destroyed.
    Emulator& operator=(Emulator&& other) noexcept;
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    /// A request the module sent: its URI, the service it is addressed to
    /// (LInfoSendRecord's service) and its body as the host marshalled it.
    /// Returns the packets the services send back, in order; none when the
    /// request is dropped or needs no answer. Never throws for anything in
    /// the request (only std::bad_alloc).
    ///
    /// In this order: a URI that no emulated service answers, or a request
    /// sent to a service that does not receive its URI, gets no answer and
    /// leaves a diagnostic; a drop fault takes the request (no answer, no
    /// change); a body that does not decode gets no answer and leaves a
    /// diagnostic; otherwise the service answers. A delay fault adds to every
    /// answer's delay. A code fault other than 200 replaces every answer's
    /// result code, and the service then changes nothing (it refused).
    std::vector<Packet> onRequest(uint32_t uri, const std::string& service, const std::string& body);

    /// A server push by name (pushNames()), with optional named arguments
    /// (pushArguments(); the ones not given take their defaults). Throws
    /// std::invalid_argument for an unknown push or argument, or an argument
    /// value that its push cannot carry.
    Packet push(const std::string& name, const std::map<std::string, std::string>& args = {});
    /// "resync", "online", "version", "data", "code", "text", "notice".
    static std::vector<std::string> pushNames();
    /// The arguments of a push with their defaults, "name=default". Throws
    /// std::invalid_argument for an unknown push.
    static std::vector<std::string> pushArguments(const std::string& name);

    /// The request URIs the emulated services answer, ascending.
    static std::vector<uint32_t> requestUris();

    /// The faults in force; the reference stays valid as long as the emulator.
    Faults& faults();

    /// The account: what the host's session properties give the module
    /// (uid, account name, credential). The credential is never in a
    /// diagnostic.
    uint32_t uid() const;
    /// Changes the account's uid (a host that logs in as another uid).
    void setUid(uint32_t uid);
    /// The account name ("demo" for the demo account).
    const std::string& accountName() const;
    /// The account's credential, for the host's session property.
    const std::string& credential() const;

    /// The time the services stamp on what they record, in seconds since
    /// 1970; a host with a simulated clock moves it along with its clock.
    uint32_t time() const;
    /// Sets the services' time, in seconds since 1970.
    void setTime(uint32_t seconds);

    /// Why requests since the last call went unanswered, oldest first
    /// (unknown URI, wrong service, undecodable body); empties the list.
    std::vector<std::string> takeDiagnostics();
    /// What onRequest did with the last request (dropped or not).
    const Handling& lastHandling() const;

private:
    struct Impl;
    explicit Emulator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace linfo::emulator
