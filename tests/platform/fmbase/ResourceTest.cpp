/*
 * Registers byte blocks under a type and a name, looks them up and takes them out again, checking
 * after each step what findResource hands back. The calls name no store object, so both tests work
 * on the same registrations, and each unregisters its own before it ends. The arrays are static
 * and unregisterResource gets no size, just the array that was registered.
 */
#include <gtest/gtest.h>

#include <string>

#include "fmbase/data/Resource.h"

TEST(Resource, TheLatestOfSeveralRegistrationsOfOneKeyIsFound) {
    static const char first[] = "first copy";
    static const char second[] = "second copy";
    static const char other[] = "another type";
    std::string out;
    EXPECT_FALSE(Data::findResource(u"RESTEST", u"shared", out));

    // The size leaves out the literal's closing zero, which would otherwise come back as part of
    // the text.
    Data::registerResource(u"RESTEST", u"shared", first, sizeof(first) - 1);
    Data::registerResource(u"RESTEST", u"shared", second, sizeof(second) - 1);
    Data::registerResource(u"RESTEST2", u"shared", other, sizeof(other) - 1);
    ASSERT_TRUE(Data::findResource(u"RESTEST", u"shared", out));
    EXPECT_EQ(out, "second copy");
    ASSERT_TRUE(Data::findResource(u"RESTEST2", u"shared", out));
    EXPECT_EQ(out, "another type");
    EXPECT_FALSE(Data::findResource(u"RESTEST", u"Shared", out)) << "names are case sensitive";

    // Only the registration with those bytes goes.
    Data::unregisterResource(u"RESTEST", u"shared", other);
    Data::unregisterResource(u"RESTEST", u"shared", first);
    ASSERT_TRUE(Data::findResource(u"RESTEST", u"shared", out));
    EXPECT_EQ(out, "second copy");
    // Registering the older bytes again makes them the latest, so they now hide "second copy"
    // until they are unregistered.
    Data::registerResource(u"RESTEST", u"shared", first, sizeof(first) - 1);
    ASSERT_TRUE(Data::findResource(u"RESTEST", u"shared", out));
    EXPECT_EQ(out, "first copy");
    Data::unregisterResource(u"RESTEST", u"shared", first);
    ASSERT_TRUE(Data::findResource(u"RESTEST", u"shared", out));
    EXPECT_EQ(out, "second copy");
    Data::unregisterResource(u"RESTEST", u"shared", second);
    EXPECT_FALSE(Data::findResource(u"RESTEST", u"shared", out));

    ASSERT_TRUE(Data::findResource(u"RESTEST2", u"shared", out));
    Data::unregisterResource(u"RESTEST2", u"shared", other);
    EXPECT_FALSE(Data::findResource(u"RESTEST2", u"shared", out));
}

TEST(Resource, BytesAreReturnedWhole) {
    static const unsigned char bytes[] = {0x00, 0xFF, 0x10, 0x00, 0x7F};
    Data::registerResource(u"RESTEST", u"binary", bytes, sizeof(bytes));
    std::string out = "stale";
    ASSERT_TRUE(Data::findResource(u"RESTEST", u"binary", out));
    // The explicit length is needed: the first byte is zero, so a string built from the bare
    // literal would be empty.
    EXPECT_EQ(out, std::string("\x00\xFF\x10\x00\x7F", 5));
    Data::unregisterResource(u"RESTEST", u"binary", bytes);
}
