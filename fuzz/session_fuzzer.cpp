// Whole scenario programs through logininfo-sim's reference host: the input
// is a scenario file, played by ScenarioRunner on a SimHost that loads the
// built liblogininfo.so with dlopen, against the back-end emulator of the
// demo account, in simulated time.
//
// Beyond not crashing, every run checks:
//   - nothing leaves runStream: a line that cannot be read or run is an
//     error of that line (ScenarioError and the std::exceptions it
//     documents), an exception that leaves the module a transcript error;
//     anything else is a finding;
//   - a failed expectation is reported and the program goes on: the
//     transcript has one FAILED line per failure the runner counts and one
//     ERROR line per step it could not read or run, and runStream returns
//     false exactly when there was such a step;
//   - after the program the module can be released (releaseModule and
//     dlclose) and nothing of it stays registered: no observer with the
//     host, no task of it armed on the loop.
//
// Programs that include other files are skipped, and so are those that
// move the clock by more than a simulated day in all: the retry timers would make each of them a long run without
// reaching anything new.
//
// With LINFO_FUZZ_TRANSCRIPT set, each run prints its transcript.
//
// The process keeps its own handle of the module (RTLD_NODELETE), so that
// the library, and libFuzzer's coverage counters in it, stay mapped when
// the host closes its handle after each run.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "fmbase/data/Database.h"
#include "logininfo/LInfoIds.h"
#include "protocomm/ILoginHostObserver.h"
#include "protocomm/IProtoTask.h"
#include "protocomm/ProtoTaskThread.h"
#include "logininfo/emulator.h"
#include "sim/Scenario.h"
#include "sim/ScenarioRunner.h"
#include "sim/SimHost.h"
#include "sim/Transcript.h"

namespace {

constexpr uint64_t kMostSimulatedTime = 24ull * 60 * 60 * 1000;

// The module's side of the host's loop: passes every post and removal on
// and keeps the repeating tasks that are armed (the module arms only
// those).
class TaskWatch : public ProtoTaskThread {
public:
    explicit TaskWatch(SimLoop& loop) : m_loop(loop) {}
    void post(IProtoTask* task, unsigned delayMs) override {
        if (task->isRepeat()) armed.insert(task);
        m_loop.post(task, delayMs);
    }
    void post(IProtoTask* task) override { m_loop.post(task); }
    void remove(IProtoTask* task) override {
        armed.erase(task);
        m_loop.remove(task);
    }
    void stop() override { m_loop.stop(); }
    void clear() override {
        armed.clear();
        m_loop.clear();
    }

    std::set<IProtoTask*> armed;

private:
    SimLoop& m_loop;
};

// The reference host, with the observers it holds, the tasks armed on its
// loop and the accounts it was asked about in view.
class WatchedHost : public SimHost {
public:
    WatchedHost(Transcript& transcript, linfo::emulator::Emulator& emulator, std::string modulePath)
        : SimHost(transcript, emulator, std::move(modulePath)), tasks(loop()) {}
    ProtoTaskThread* getTaskThread() override { return &tasks; }
    void addObserver(ILoginHostObserver* observer) override {
        observers.push_back(observer);
        SimHost::addObserver(observer);
    }
    void removeObserver(ILoginHostObserver* observer) override {
        observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
        SimHost::removeObserver(observer);
    }
    void getProperty(int key, const void** value) override {
        SimHost::getProperty(key, value);
        if (key == linfo::kPropUid && *value) uids.insert(*static_cast<const uint32_t*>(*value));
    }

    TaskWatch tasks;
    std::vector<ILoginHostObserver*> observers;
    std::set<uint32_t> uids;
};

// The total of the program's clock moves, as far as its lines can be read.
uint64_t simulatedTime(const std::string& program) {
    std::istringstream in(program);
    std::string text;
    uint64_t total = 0;
    while (std::getline(in, text)) {
        ScenarioStep step;
        try {
            if (!ScenarioParser::parseLine(text, step)) continue;
            // A program that reads other files is not played: the input is
            // the program.
            if (step.command == "include") return kMostSimulatedTime + 1;
            if (step.command == "advance" && !step.words.empty()) {
                total += ScenarioParser::parseDuration(step.words[0]);
            } else if (step.command == "fault" && step.words.size() == 3 && step.words[0] == "delay") {
                total += ScenarioParser::parseDuration(step.words[2]);
            }
        } catch (const std::exception&) {
        }
        if (total > kMostSimulatedTime) return total;
    }
    return total;
}

// Lines of the transcript with that tag (FAILED, ERROR).
int taggedLines(const std::string& transcript, const std::string& tag) {
    int n = 0;
    std::istringstream in(transcript);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t gap = line.find("  ");
        if (gap != std::string::npos && line.compare(gap + 2, tag.size() + 1, tag + " ") == 0) ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static void* module = dlopen(LINFO_MODULE_PATH, RTLD_NOW | RTLD_NODELETE);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", LINFO_MODULE_PATH, dlerror());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string program(reinterpret_cast<const char*>(data), size);
    if (simulatedTime(program) > kMostSimulatedTime) return 0;

    std::ostringstream out;
    std::set<uint32_t> uids;
    {
        linfo::emulator::Emulator emulator;
        Transcript::Options options;
        options.hex = false;
        Transcript transcript(out, options);
        WatchedHost host(transcript, emulator, LINFO_MODULE_PATH);
        try {
            host.load();
        } catch (const std::exception& e) {
            fuzz::fail(e.what(), __FILE__, __LINE__);
        }
        ScenarioRunner runner(host, emulator, transcript);
        bool ok = false;
        try {
            std::istringstream in(program);
            ok = runner.runStream(in, "fuzz");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "runStream threw: %s\n", e.what());
            fuzz::fail("an exception left runStream", __FILE__, __LINE__);
        } catch (...) {
            fuzz::fail("an exception of no std type left runStream", __FILE__, __LINE__);
        }
        if (std::getenv("LINFO_FUZZ_TRANSCRIPT")) {
            std::fprintf(stderr, "%s%d passed, %d failed\n", out.str().c_str(), runner.passed(), runner.failed());
        }
        FUZZ_CHECK(ok == (runner.errors() == 0));
        FUZZ_CHECK(taggedLines(out.str(), "FAILED") == runner.failed());
        FUZZ_CHECK(taggedLines(out.str(), "ERROR") == runner.errors());

        host.unload();
        FUZZ_CHECK(host.module() == nullptr);
        FUZZ_CHECK(host.observers.empty());
        FUZZ_CHECK(host.tasks.armed.empty());
        uids = host.uids;
    }
    // The next program starts without any account's database.
    for (uint32_t uid : uids) Data::dropDatabase(uid);
    return 0;
}
