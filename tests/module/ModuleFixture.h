#pragma once

// A module built directly on the test host, with its log captured, and
// helpers to answer it as the servers would and to read its tables as a user
// interface does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/LInfoContext.h"
#include "frame/LInfoModule.h"
#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "protocomm/ProtoA2U.h"
#include "sox/BytesPacket.h"
#include "sox/Marshallable.h"
#include "support/TestHost.h"

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.uid = 1001;
        host.udb = "alice";
        host.passwd = "s3cret-credential";
        host.cookie = std::string("\x01\x00\x02", 3);
        host.wanIp = 0x0100007F;  // 127.0.0.1 in memory order
        host.clientVersion = "3.9.1";
        module = std::make_unique<LInfoModule>(&host);
        log.clear();
    }
    void TearDown() override {
        module.reset();
        Data::dropDatabase(1001);
    }

    LInfoContext& context() { return *module->context(); }

    // Logs in and forgets what the login sent and logged.
    void login() {
        host.loginState(5);
        host.clearRecords();
        log.clear();
    }

    // Delivers a server packet whose body is `message`.
    void respond(uint32_t uri, const sox::Marshallable& message, uint32_t code = 200) {
        sox::BytesPacket packet(uri, code, sox::packToString(message));
        module->onResponse(&packet);
    }
    void respondBytes(uint32_t uri, const std::string& body, uint32_t code = 200) {
        sox::BytesPacket packet(uri, code, body);
        module->onResponse(&packet);
    }
    void request(const void* record) { module->onRequest(record); }

    std::vector<uint32_t> sentUris() const {
        std::vector<uint32_t> uris;
        for (const auto& s : host.sent) uris.push_back(s.uri);
        return uris;
    }
    std::vector<uint32_t> eventIds() const {
        std::vector<uint32_t> ids;
        for (const auto& e : host.events) ids.push_back(e.id);
        return ids;
    }

    // ---- reading a table of the account's database ----
    comptr<Data::ITable> table(const char16_t* name) const {
        auto db = Data::queryDatabase(host.uid);
        return db ? db->openTable(insert_name_id(name)) : comptr<Data::ITable>();
    }
    std::vector<uint32_t> sids(const char16_t* name) const {
        std::vector<uint32_t> out;
        auto t = table(name);
        if (!t) return out;
        auto rows = t->getRows();
        for (uint32_t i = 0; i < rows->count(); ++i) out.push_back(rows->getRow(i)->getDword(t->indexColumn()));
        return out;
    }
    comptr<Data::IRow> row(const char16_t* name, uint32_t sid) const {
        auto t = table(name);
        return t ? t->getRow(Data::RowKey{sid, 1}) : comptr<Data::IRow>();
    }
    static NameId col(const char16_t* name) { return insert_name_id(name); }
    static std::string text(const comptr<Data::IRow>& r, const char16_t* column) {
        return ProtoA2U::app2net(r->getString(col(column)));
    }

    LogCapture log;
    TestHost host;
    std::unique_ptr<LInfoModule> module;
};

// A module whose user has logged in, with what the login sent and logged
// forgotten.
class LoggedInModuleTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        login();
    }
};
