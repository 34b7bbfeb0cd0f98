/*
 * Feeds the answers of the misc services to a logged-in module and checks the log lines, the event
 * ids and the contents of the posted records. A table drives the simple answers: its bodies go in
 * as bytes, and a callback reads the record at fixed offsets while it is being posted. Further
 * tests cover lists, maps, long texts, a packet passed on whole, and compressed sections that are
 * damaged or state a wrong length. Host records and captured log lines are shared state, so the
 * loops clear them before each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "logininfo/LInfoEvents.h"
#include "protocol/LInfoMiscMessages.h"
#include "module/ModuleFixture.h"
#include "sox/PacketError.h"
#include "wire/WireTestSupport.h"

// The answers of the misc services: each is logged and becomes one event
// record that the manager posts itself. The records are read here as the
// host reads them, by offset, while the call lasts.
static_assert(sizeof(void*) == 8 && sizeof(std::string) == 32, "record offsets below are those of x86-64 Linux");

class MiscAnswers : public LoggedInModuleTest {};

namespace {

// Text is a std::string lying inside the record itself, while TextPointer is a pointer in the
// record to a string held elsewhere. Mixing them up would read a pointer as a string object.
enum class Kind { U8, U16, U32, Text, TextPointer };

// One field of a record: where it is, how it is read, and its value (a
// number in decimal, or the bytes of a text).
struct Slot {
    // Counted in bytes from the start of the record. A string takes 32 bytes, so one at 8 is
    // followed by the next at 40.
    std::size_t offset;
    Kind kind;
    std::string value;
};

// Turns one slot into text so that numbers and strings can be compared alike. The result is a copy
// and stays valid after the record is gone; the record itself must be alive during the call.
std::string read(const char* record, const Slot& s) {
    switch (s.kind) {
        case Kind::U8:
            // The cast keeps bytes above 127 positive: 0xFF reads as 255, not -1.
            return std::to_string(static_cast<unsigned char>(record[s.offset]));
        case Kind::U16: {
            uint16_t v = 0;
            // Copying the bytes avoids reading through a pointer of an unrelated type.
            std::memcpy(&v, record + s.offset, sizeof(v));
            return std::to_string(v);
        }
        case Kind::U32: {
            uint32_t v = 0;
            std::memcpy(&v, record + s.offset, sizeof(v));
            return std::to_string(v);
        }
        case Kind::Text:
            // Valid only where a live std::string really sits at this offset, which is why the
            // table's offsets must follow the record's layout exactly.
            return *reinterpret_cast<const std::string*>(record + s.offset);
        case Kind::TextPointer: {
            const std::string* p = nullptr;
            std::memcpy(&p, record + s.offset, sizeof(p));
            // A null pointer gets a text of its own, so it cannot pass for an empty string.
            return p ? *p : "<null>";
        }
    }
    return "";
}

template <class Inner>
std::string compressed(const Inner& inner) {
    sox::CompressedSection<Inner> section;
    // Assigns through the base class, so the plain fields are filled and what the section adds to
    // them stays untouched. Packing the section then does the compression.
    static_cast<Inner&>(section) = inner;
    return sox::packToString(section);
}

// Writes a compressed section by hand: the stated plain length, then the stream with a 32-bit
// length. The two are independent here, so a test can state a length that does not fit the stream.
std::string section(uint32_t plainLength, const std::string& stream) {
    PackBuffer buffer;
    sox::Pack pack(buffer);
    pack.push_uint32(plainLength);
    pack.push_varstr32(stream.data(), stream.size());
    return pack.str();
}

}  // namespace

// One table row is one answer. Where a record reorders the packet's fields, the row's label gives
// the order, and the fields concerned carry different numbers so that a swap shows.
TEST_F(MiscAnswers, EachAnswerLogsAndPostsItsRecordInTheRecordsFieldOrder) {
    PXjopenLinkdDown down;
    // The body stays empty, so the packed form is three numbers, a 32-bit length of 0, then the
    // 16-bit length 2 and the bytes of "tt".
    down.value1 = 1;
    down.value2 = 2;
    down.ruri = 3;
    down.text = "tt";
    PRoamingData roaming;
    roaming.first = 1;
    roaming.second = 2;
    roaming.text = "cfg";
    PSetRoamingDataRes2 roaming2;
    // The record is expected to hold the third to fifth values at offsets 4, 8 and 12; the first
    // two are set but not looked up.
    roaming2.value1 = 1;
    roaming2.value2 = 2;
    roaming2.value3 = 3;
    roaming2.value4 = 4;
    roaming2.value5 = 5;
    PComponentDownloadRes download;
    // Five different values, because the record stores them as second, third, fifth, first,
    // fourth: 2, 3, 5, 1, 4.
    download.value1 = 1;
    download.value2 = 2;
    download.value3 = 3;
    download.value4 = 4;
    download.value5 = 5;
    PTemplateInfo templ;
    // The record begins with the two text pointers and puts `last` ahead of `first` and `second`,
    // so 3 is expected at offset 24, 1 at 28 and 2 at 32.
    templ.first = 1;
    templ.second = 2;
    templ.text1 = "a";
    templ.text2 = "b";
    templ.last = 3;
    PZipComponentInfoBig zip;
    zip.text = "zip text";
    PGetQuerySafetyLevelRes safety;
    safety.resCode = 200;
    safety.value = 6;
    safety.value2 = 7;
    safety.text1 = "t1";
    safety.text2 = "t2";
    // Differs from the first answer in the result code alone, so the missing event can come from
    // nothing else.
    PGetQuerySafetyLevelRes safety201 = safety;
    safety201.resCode = 201;
    PUint32String code;
    code.value = 9;
    code.text = "code";
    PUint32String version;
    version.value = 4;
    version.text = "1.2.3";
    PTextPair pushed;
    pushed.value = 1;
    pushed.key = "k";
    pushed.data = "d";
    PUint32 kick;
    kick.value = 5;

    // Builds the six lines that an online status logs, one per field. They are expected even for
    // fields the body leaves out, which then show as 0 or as an empty text.
    const auto online = [](const char* state, const char* platform, const char* client, const char* appId,
                           const std::string& description, const std::string& from) {
        return std::vector<std::string>{std::string("[login] onOnlineStatusNotify, state= ") + state,
                                        std::string("[login] onOnlineStatusNotify, platform= ") + platform,
                                        std::string("[login] onOnlineStatusNotify, client= ") + client,
                                        std::string("[login] onOnlineStatusNotify, appId= ") + appId,
                                        "[login] onOnlineStatusNotify, appDescription= " + description,
                                        "[login] onOnlineStatusNotify, clientFrom= " + from};
    };
    struct Case {
        const char* label;
        uint32_t uri;
        // Hex rows spell out the wire bytes, low byte first. In "0000 07000000 08000000" the
        // result is a 16-bit 0, followed by 7 and 8; the record holds 8 at offset 4 and 7 at
        // offset 8. With result 1 the 7 is replaced by 0.
        std::string body;
        std::vector<std::string> log;  // after the dispatcher's line
        // With 0 the answer must be logged but post nothing, and the row then has no slots.
        uint32_t event;                // 0: none
        // Not every field needs a slot; shorter rows check what is new in them. Flags are compared
        // after being reduced to 0 or 1, so the wire byte 7 is expected as 1.
        std::vector<Slot> slots;
    } cases[] = {
        {"online status, three bytes: appId 0, empty texts",
         14184,
         HexText::decode("01 02 ff"),
         online("1", "2", "255", "0", "", ""),
         14030,
         {{4, Kind::U8, "1"},
          {5, Kind::U8, "2"},
          {6, Kind::U8, "255"},
          {7, Kind::U8, "0"},
          {8, Kind::Text, ""},
          {40, Kind::Text, ""}}},
        {"online status, up to appId",
         14184,
         HexText::decode("01 02 03 04"),
         online("1", "2", "3", "4", "", ""),
         14030,
         {{7, Kind::U8, "4"}, {8, Kind::Text, ""}, {40, Kind::Text, ""}}},
        {"online status, up to appDescription",
         14184,
         HexText::decode("01 02 03 04  04000000") + "desc",
         online("1", "2", "3", "4", "desc", ""),
         14030,
         {{8, Kind::Text, "desc"}, {40, Kind::Text, ""}}},
        {"online status, all six fields",
         14184,
         HexText::decode("01 02 03 04  04000000") + "desc" + HexText::decode("0300") + "web",
         online("1", "2", "3", "4", "desc", "web"),
         14030,
         {{8, Kind::Text, "desc"}, {40, Kind::Text, "web"}}},
        {"kick result",
         47126,
         sox::packToString(kick),
         {"[login] LInfoMiscMgr::onKickSomeClientRes"},
         14024,
         {{4, Kind::U32, "5"}}},
        {"open link down, empty body: packed again in wire order",
         768210,
         sox::packToString(down),
         {"[login] LInfoMiscMgr::onXjopenLinkdDown, ruri= 3"},
         14012,
         {{8, Kind::Text, HexText::decode("01000000 02000000 03000000 00000000 0200 7474")}}},
        {"roaming item",
         528,
         sox::packToString(roaming),
         {"[login] LInfoMiscMgr::onSyncRoamingDataRes"},
         14017,
         {{4, Kind::U32, "2"}, {8, Kind::Text, "cfg"}}},
        {"roaming stored, flag byte 7",
         1040,
         HexText::decode("01000000 02000000 07"),
         {"[login] LInfoMiscMgr::onSetRoamingDataRes"},
         14018,
         {{4, Kind::U32, "2"}, {8, Kind::U8, "1"}}},
        {"roaming stored, flag byte 0",
         1040,
         HexText::decode("01000000 02000000 00"),
         {"[login] LInfoMiscMgr::onSetRoamingDataRes"},
         14018,
         {{8, Kind::U8, "0"}}},
        {"roaming stored, extended: third, fourth, fifth",
         1552,
         sox::packToString(roaming2),
         {"[login] LInfoMiscMgr::onSetRoamingDataRes2"},
         14019,
         {{4, Kind::U32, "3"}, {8, Kind::U32, "4"}, {12, Kind::U32, "5"}}},
        {"component download: second, third, fifth, first, fourth",
         683,
         sox::packToString(download),
         {"[login] LInfoMiscMgr::onComponentDownloadRes"},
         14009,
         {{4, Kind::U32, "2"}, {8, Kind::U32, "3"}, {12, Kind::U32, "5"}, {16, Kind::U8, "1"}, {20, Kind::U32, "4"}}},
        {"template information: the texts, last, first, second",
         1449,
         compressed(templ),
         {"[login] LInfoMiscMgr::onGetTemplateInfoRes"},
         14008,
         {{8, Kind::TextPointer, "a"},
          {16, Kind::TextPointer, "b"},
          {24, Kind::U32, "3"},
          {28, Kind::U8, "1"},
          {32, Kind::U32, "2"}}},
        {"component information",
         1962,
         compressed(zip),
         {"[login] LInfoMiscMgr::onGetZipComponentInfoBigRes"},
         14007,
         {{8, Kind::TextPointer, "zip text"}}},
        {"air ticket, result 0: the second value, then the first",
         632,
         HexText::decode("0000 07000000 08000000"),
         {"[login] LInfoMiscMgr::onAirTicketGetSidRes"},
         14010,
         {{4, Kind::U32, "8"}, {8, Kind::U32, "7"}}},
        {"air ticket, result 1: 0 for the first value",
         632,
         HexText::decode("0100 07000000 08000000"),
         {"[login] LInfoMiscMgr::onAirTicketGetSidRes"},
         14010,
         {{4, Kind::U32, "8"}, {8, Kind::U32, "0"}}},
        {"air tickets, the result widened",
         1144,
         HexText::decode("ffff 00000000"),
         {"[login] LInfoMiscMgr::onAirTicketBatchGetSidRes"},
         14011,
         {{4, Kind::U32, "65535"}}},
        {"safety level, resCode 200",
         1394,
         sox::packToString(safety),
         {"[login] LInfoMiscMgr::onGetQuerySafetyLevelRes resCode= 200"},
         14016,
         {{8, Kind::TextPointer, "t1"}, {16, Kind::TextPointer, "t2"}, {24, Kind::U32, "6"}, {28, Kind::U16, "7"}}},
        {"safety level, resCode 201: logged, not posted",
         1394,
         sox::packToString(safety201),
         {"[login] LInfoMiscMgr::onGetQuerySafetyLevelRes resCode= 201"},
         0,
         {}},
        {"beginner, flag byte 2; the text is not passed on",
         28649,
         HexText::decode("02 0300") + "txt",
         {"[login] LInfoMiscMgr::onCheckBeginnerRes"},
         14022,
         {{4, Kind::U8, "1"}}},
        {"beginner, flag byte 0",
         28649,
         HexText::decode("00 0000"),
         {"[login] LInfoMiscMgr::onCheckBeginnerRes"},
         14022,
         {{4, Kind::U8, "0"}}},
        {"pushed code",
         33028,
         sox::packToString(code),
         {"[login] LInfoMiscMgr::onGetCodeRes"},
         14027,
         {{4, Kind::U32, "9"}, {8, Kind::Text, "code"}}},
        {"version information",
         1368,
         compressed(version),
         {"[login] LInfoMiscMgr::onPushVersionInfo"},
         14020,
         {{8, Kind::TextPointer, "1.2.3"}}},
        {"data pushed to the client",
         3027,
         sox::packToString(pushed),
         {"[login] LInfoMiscMgr::onPushDataToClient"},
         14021,
         {{8, Kind::TextPointer, "k"}, {16, Kind::TextPointer, "d"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " (uri " + std::to_string(c.uri) + ")");
        // All rows share one module and one host, so what the previous row left behind would
        // otherwise count against this one.
        host.clearRecords();
        log.clear();
        std::vector<std::string> seen;
        // Reads the slots during posting, since the record and the strings it points to need not
        // outlive the call. It only collects values; comparing waits until the answer has been
        // handled.
        host.onEvent = [&](const void* record) {
            for (const Slot& s : c.slots) seen.push_back(read(static_cast<const char*>(record), s));
        };
        respondBytes(c.uri, c.body);
        // The callback refers to `seen` and `c`, which end with this round, so it must not stay
        // installed.
        host.onEvent = nullptr;

        // The dispatcher logs the URI before the handler's own lines. The comma and two spaces are
        // part of the expected text.
        std::vector<std::string> expectedLog{"[login] uri,  " + std::to_string(c.uri)};
        expectedLog.insert(expectedLog.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(log.texts(), expectedLog);
        EXPECT_EQ(eventIds(), c.event ? std::vector<uint32_t>{c.event} : std::vector<uint32_t>{});
        if (c.event) {
            // One value read per slot, each labelled with its place.
            EXPECT_EQ(seen.size(), c.slots.size());
            // A wrong number of values has been reported just above but does not stop the test, so
            // the loop is bounded by the shorter list.
            for (std::size_t i = 0; i < std::min(seen.size(), c.slots.size()); ++i) {
                SCOPED_TRACE("the record's bytes at " + std::to_string(c.slots[i].offset));
                EXPECT_EQ(seen[i], c.slots[i].value);
            }
        } else {
            EXPECT_TRUE(seen.empty());
        }
        // None of these answers may cause a new request.
        EXPECT_TRUE(host.sent.empty());
    }
}

TEST_F(MiscAnswers, ListsMapsAndLongTextsReachTheRecord) {
    PGetOnlineStRes online;
    online.texts = {"a", "bc"};
    online.numbers = {1, 0xFFFFFFFF};
    // The filled answer comes first and the empty one second, so values kept from the first would
    // show up in the second record.
    respond(46614, online);
    respond(46614, PGetOnlineStRes());

    // Pairs (5, 1), (3, 2), (5, 9): the first pair of a key stays.
    respondBytes(1144, HexText::decode("0000 03000000  05000000 01000000  03000000 02000000  05000000 09000000"));

    PZipComponentInfoBig zip;
    zip.first = 1;
    zip.second = 2;
    zip.text.assign(70000, 'z');  // longer than a varstr can hold
    zip.values = {7, 8};
    respondBytes(1962, compressed(zip));

    // One event for each of the four answers, in the order they were fed in. The indexes below
    // rely on this.
    ASSERT_EQ(eventIds(), (std::vector<uint32_t>{14023, 14023, 14011, 14007}));
    const auto& full = host.events[0].as<LInfoEvtGetOnlineSt>();
    EXPECT_EQ(full.texts, (std::vector<std::string>{"a", "bc"}));
    EXPECT_EQ(full.numbers, (std::vector<uint32_t>{1, 0xFFFFFFFF}));
    EXPECT_TRUE(host.events[1].as<LInfoEvtGetOnlineSt>().texts.empty());
    EXPECT_TRUE(host.events[1].as<LInfoEvtGetOnlineSt>().numbers.empty());
    // Three pairs went in and two remain: key 5 keeps 1 and drops the later 9. The map is ordered
    // by key, so 3 comes first although it arrived second.
    EXPECT_EQ(host.events[2].pointedMap, (std::map<uint32_t, uint32_t>{{3, 2}, {5, 1}}));
    EXPECT_EQ(host.events[2].as<LInfoEvtAirTicketBatchGetSid>().result, 0u);
    // Stops before the indexing below if the record pointed to no text.
    ASSERT_EQ(host.events[3].pointedTexts.size(), 1u);
    EXPECT_EQ(host.events[3].pointedTexts[0], zip.text);
    EXPECT_EQ(host.events[3].pointedNumbers, (std::vector<uint32_t>{7, 8}));
}

TEST_F(MiscAnswers, OpenLinkDownGivesTheUserInterfaceThePacketAsItCame) {
    PXjopenLinkdDown down;
    down.value1 = 0xA1;
    down.value2 = 0xB2;
    // The largest 32-bit value also checks the log line, which must show 4294967295 and not -1.
    down.ruri = 0xFFFFFFFF;
    // The length is given explicitly because the first byte is zero, and a plain C string would
    // end there.
    down.body = std::string("\x00\x01\x02", 3);
    down.text = "trailer";
    const std::string bytes = sox::packToString(down);
    // The extra bytes lie behind the last field. The record must hold the packet without them, so
    // it is compared with `bytes` and not with what was sent.
    respondBytes(768210, bytes + "ignored");
    ASSERT_EQ(eventIds(), (std::vector<uint32_t>{14012}));
    // Compared as hex so that zero bytes stay readable when the test fails.
    EXPECT_EQ(HexText::encode(host.events[0].as<LInfoEvtXjopenLinkdDown>().packed), HexText::encode(bytes));
    EXPECT_EQ(log.texts().back(), "[login] LInfoMiscMgr::onXjopenLinkdDown, ruri= 4294967295");
}

// The three compressed answers: a bad section ends in its unpack error and
// reaches no handler; one that claims 4 GiB, or more than it holds, is
// decoded from what it holds.
TEST_F(MiscAnswers, CompressedAnswersDecodeOrFailBeforeTheManager) {
    PZipComponentInfoBig zip;
    zip.text = "z";
    PTemplateInfo templ;
    templ.text1 = "t";
    PUint32String version;
    version.text = "v";
    // The same five sections are tried on all three compressed answers, so `text` gives the proof
    // that the right content was decoded.
    struct Answer {
        uint32_t uri;
        std::string plain;
        uint32_t event;
        const char* text;  // the first text the record points at
    } answers[] = {
        {1962, sox::packToString(zip), 14007, "z"},
        {1449, sox::packToString(templ), 14008, "t"},
        {1368, sox::packToString(version), 14020, "v"},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.uri);
        std::string stream;
        // The stream is made apart from the section, so that it can be damaged or paired with a
        // false length. Without it the cases below would mean nothing, hence the ASSERT.
        ASSERT_TRUE(sox::zip::deflateBytes(a.plain, stream));
        std::string damaged = stream;
        damaged.back() = static_cast<char>(damaged.back() ^ 0x01);  // the checksum no longer matches
        // The true length, from which the wrong ones are derived. The packed answers contain
        // numbers and so are never empty, which keeps length - 1 from wrapping round.
        const auto length = static_cast<uint32_t>(a.plain.size());
        // Stating one byte too few ends in an error, while 1000 too many still decodes. A stated
        // length of 0xFFFFFFFF is refused with an error of its own, although the stream behind it
        // is intact.
        struct Case {
            const char* label;
            std::string body;
            const char* error;  // null: decoded
        } cases[] = {
            {"empty stream", section(length, ""), "zip data is zero"},
            {"damaged stream", section(length, damaged), "unzip error"},
            {"inflates beyond the stated length", section(length - 1, stream), "unzip error"},
            {"stated longer than it inflates", section(length + 1000, stream), nullptr},
            {"claims 4 GiB, past the inflate budget", section(0xFFFFFFFFu, stream), "zip data over budget"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            host.clearRecords();
            log.clear();
            if (c.error) {
                // Checks the exception's type and text together: the error must leave the
                // dispatcher as an UnpackError.
                EXPECT_EQ(wiretest::thrownText<sox::UnpackError>([&] { respondBytes(a.uri, c.body); }), c.error);
                EXPECT_TRUE(host.events.empty());
                // Just the dispatcher's line: the handler, which would log next, was not reached.
                EXPECT_EQ(log.texts(), (std::vector<std::string>{"[login] uri,  " + std::to_string(a.uri)}));
            } else {
                respondBytes(a.uri, c.body);
                ASSERT_EQ(eventIds(), (std::vector<uint32_t>{a.event}));
                ASSERT_FALSE(host.events[0].pointedTexts.empty());
                // The first pointed text is enough to tell the three answers apart: "z", "t" or
                // "v".
                EXPECT_EQ(host.events[0].pointedTexts[0], a.text);
            }
        }
    }
}
