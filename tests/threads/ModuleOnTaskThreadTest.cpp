// The built module, loaded with dlopen, driven by a host whose task thread is
// a ProtoThreadTaskThread: every call into the module goes through call(), so
// the module's callbacks and its retry tasks all run on that one thread.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "logininfo/Account.h"
#include "logininfo/Host.h"
#include "protocomm/ProtoThreadTaskThread.h"

namespace {

class ThreadHost final : public ILoginProtoHost {
public:
    explicit ThreadHost(ProtoThreadTaskThread& thread) : m_thread(thread) {}

    void sendRequest(const void* record) override {
        check();
        const auto& r = *static_cast<const LInfoSendRecord*>(record);
        if (r.id == linfo::kSendMessage) sox::packToString(*static_cast<const sox::Marshallable*>(r.payload));
        uris.push_back(r.uri);
    }
    int postEvent(const void*) override {
        check();
        return 0;
    }
    void getProperty(int key, const void** value) override {
        check();
        bool text = key == linfo::kPropCookie || key == linfo::kPropUdb || key == linfo::kPropPasswd ||
                    key == linfo::kPropClientVersion;
        *value = text ? static_cast<const void*>(&m_text) : &m_uid;
    }
    ProtoTaskThread* getTaskThread() override { return &m_thread; }
    void addObserver(ILoginHostObserver* o) override {
        check();
        observer = o;
    }
    void removeObserver(ILoginHostObserver*) override {
        check();
        observer = nullptr;
    }

    std::vector<uint32_t> uris;              // touched on the task thread only
    ILoginHostObserver* observer = nullptr;  // likewise
    std::atomic<int> offThread{0};           // callbacks seen on another thread

private:
    void check() {
        if (!m_thread.isTaskThread()) ++offThread;
    }
    ProtoThreadTaskThread& m_thread;
    uint32_t m_uid = 424242;
    std::string m_text = "x";
};

TEST(ModuleOnTaskThread, LoginPostsTheRetryTasksToTheThreadAndReleaseRemovesThem) {
    void* lib = dlopen(LINFO_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto get = reinterpret_cast<GetModuleFn>(dlsym(lib, "getModule"));
    auto release = reinterpret_cast<ReleaseModuleFn>(dlsym(lib, "releaseModule"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(release, nullptr);
    {
        ProtoThreadTaskThread thread;
        ThreadHost host(thread);
        auto* module = thread.call([&] { return get(&host); });
        ASSERT_NE(module, nullptr);
        thread.call([&] {
            LInfoHostLoginState login;
            login.state = linfo::kLoginStateLoggedIn;
            host.observer->onHostEvent(&login);
        });
        EXPECT_EQ(thread.call([&] { return host.uris; }), (std::vector<uint32_t>{1795, 4614, 2311, 2054, 20743}));
        EXPECT_EQ(thread.scheduledCount(), 3u);  // the profile, favourite-list and quick-list retries
        EXPECT_TRUE(Data::queryDatabase(424242));
        // A packet with another result code than 200 changes nothing.
        thread.call([&] {
            sox::BytesPacket packet(4870, 404, std::string(4, '\0'));
            module->onResponse(&packet);
        });
        thread.call([&] {
            LInfoHostLoginState logout;
            logout.state = linfo::kLoginStateSessionOver;
            host.observer->onHostEvent(&logout);
            release();
        });
        EXPECT_EQ(thread.scheduledCount(), 0u);
        EXPECT_EQ(thread.call([&] { return host.observer; }), nullptr);
        EXPECT_FALSE(Data::queryDatabase(424242));
        EXPECT_EQ(host.offThread.load(), 0);
    }
    dlclose(lib);
}

}  // namespace
