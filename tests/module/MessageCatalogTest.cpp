#include <gtest/gtest.h>

#include "protocol/LInfoMessageCatalog.h"
#include "module/ModuleFixture.h"

using MessageCatalog = ModuleTest;

// Every URI the module registers for answers has a message to decode it
// with, and every request the module sends has its declaration.
TEST_F(MessageCatalog, CoversEveryRegisteredResponseUri) {
    std::vector<uint32_t> uris(module->getResUriCount());
    module->getResUris(uris.data());
    EXPECT_EQ(LInfoMessageCatalog::instance().responseUris(), uris);
}

TEST_F(MessageCatalog, CoversEveryRequestALoginSends) {
    host.loginState(5);
    // The user's info, then the four list requests.
    ASSERT_EQ(sentUris(), (std::vector<uint32_t>{1795, 4614, 2311, 2054, 20743}));
    for (const SentRequest& s : host.sent) {
        SCOPED_TRACE(s.uri);
        const auto* entry = LInfoMessageCatalog::instance().request(s.uri);
        ASSERT_NE(entry, nullptr);
        auto message = entry->make();
        sox::unpackFromString(*message, s.body);
        EXPECT_EQ(message->toValue(), s.fields);
    }
}
