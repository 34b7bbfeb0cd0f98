#pragma once

// A module built directly on the test host, with its log captured.

#include <gtest/gtest.h>

#include <memory>

#include "LInfoContext.h"
#include "LInfoModule.h"
#include "fmbase/data/Database.h"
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
        Data::dropDatabase(host.uid);
    }

    LInfoContext& context() { return *module->context(); }

    LogCapture log;
    TestHost host;
    std::unique_ptr<LInfoModule> module;
};
