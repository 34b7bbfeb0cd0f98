// The emulator's starting state read from JSON: the example file gives the
// built-in demo account, and documents of the wrong shape fail with a reason
// that names the member at fault and never shows the credential.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/LInfoSlistMessages.h"
#include "emulator/DemoAccount.h"
#include "emulator/Emulator.h"
#include "emulator/EmulatorJson.h"
#include "emulator/EmulatorState.h"
#include "protocol/LInfoCommonMessages.h"

namespace {

std::string demoFile() {
    return (std::filesystem::path(LINFO_SOURCE_DIR) / "packages" / "login" / "logininfo-emulator" / "demo-account.json")
        .string();
}

// The reason a document is refused, or "" when it is read.
std::string refusal(const std::string& text) {
    // Only std::runtime_error counts as a refusal. An exception of another type leaves this
    // function and fails the test that called it.
    try {
        EmulatorJson::parse(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(EmulatorJson, ExampleFileIsTheBuiltInDemoAccount) {
    // Compares the whole state, so a change to the built-in account has to be made in the example
    // file as well, and the other way round.
    EXPECT_EQ(EmulatorJson::readFile(demoFile()), DemoAccount::state());

    // And an emulator started from it answers as the built-in one does.
    Emulator fromFile = Emulator::fromJsonFile(demoFile());
    Emulator builtIn;
    const std::string body = sox::packToString(PEmpty());
    // The answers are compared as packed bytes, which covers each field the answer carries. If
    // either emulator gives no answer, at(0) throws and the test fails instead of reading past the
    // end.
    EXPECT_EQ(fromFile.onRequest(4614, "SList", body).at(0).body, builtIn.onRequest(4614, "SList", body).at(0).body);
    EXPECT_EQ(fromFile.uid(), 1001u);
    EXPECT_EQ(fromFile.credential(), "demo-credential");
}

TEST(EmulatorJson, WrittenStateReadsBackTheSame) {
    // Starts from the demo account and adds what the round trip could lose: a profile key that has
    // no name, and the tail fields of a guild entry.
    EmulatorState s = DemoAccount::state();
    s.profile[300] = "a key without a name";
    s.guildInfo[2002].tailValue = 255;
    s.guildInfo[2002].tailFlag = true;
    // The credential is written out only because of the `true`; without it the state read back
    // could not equal the one written.
    EXPECT_EQ(EmulatorJson::parse(EmulatorJson::write(s, true)), s);

    // With `false` the member is still present, but holds a placeholder. The output is therefore
    // for showing, and can't be used to restore the account.
    const std::string hidden = EmulatorJson::write(s, false);
    EXPECT_EQ(hidden.find("demo-credential"), std::string::npos);
    EXPECT_NE(hidden.find("\"credential\": \"<hidden>\""), std::string::npos);
}

TEST(EmulatorJson, MinimalDocumentGivesAnEmptyAccount) {
    // A profile key may be a name or a number: "nick" becomes key 2 and "300" becomes key 300. The
    // number 12 is stored as the text "12". Only uid and credential are required, and the lists
    // that are left out stay empty.
    EmulatorState s = EmulatorJson::parse(R"({"uid": 7, "credential": "pw", "profile": {"nick": "x", "300": 12}})");
    EmulatorState expected;
    expected.uid = 7;
    expected.credential = "pw";
    expected.profile = {{2, "x"}, {300, "12"}};
    EXPECT_EQ(s, expected);
}

TEST(EmulatorJson, LeaveEntryTakesNameAndAsidFromTheDirectory) {
    // The directory is the "channels" array. Entry 5 gives neither name nor asid and takes "Five"
    // and 50 from there. Entry 6 isn't in the directory and brings its own; the leave list allows
    // this, while favourites, guilds, the quick list and applications must refer to a listed
    // channel.
    EmulatorState s = EmulatorJson::parse(R"({"uid": 1, "credential": "c",
        "channels": [{"sid": 5, "asid": 50, "name": "Five"}],
        "leaveList": [{"sid": 5, "leaveOpUid": 1}, {"sid": 6, "name": "Gone", "asid": 60}]})");
    EXPECT_EQ(s.leaveList.at(5).name, "Five");
    EXPECT_EQ(s.leaveList.at(5).asid, 50u);
    EXPECT_EQ(s.leaveList.at(5).leaveOpUid, 1u);
    EXPECT_EQ(s.leaveList.at(6).name, "Gone");
    EXPECT_EQ(s.leaveList.at(6).asid, 60u);
}

TEST(EmulatorJson, WrongShapesFailWithAReason) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    // The opening of a document with both required members in place, left unclosed: each row adds
    // its faulty member and the closing brace. This way the fault under test is the only one.
    const std::string head = R"({"uid": 1, "credential": "s3cret-XYZ", )";
    const std::string channel = R"("channels": [{"sid": 5, "name": "Five"}])";
    // Reasons give the path to the member, with indexes counted from zero: in "channel twice" the
    // second entry is at fault, hence channels[1]. The two syntax errors beside the credential
    // matter most for the check on its text, as a parser's own message could quote what it had
    // just read.
    const std::vector<Case> cases{
        {"not JSON", "{\"uid\": 1,", "not valid JSON"},
        {"syntax error after the credential", R"({"uid": 1, "credential": "s3cret-XYZ" "udb": "x"})", "not valid JSON"},
        {"bad escape in the credential", R"({"uid": 1, "credential": "s3cret-\q"})", "not valid JSON"},
        {"top level an array", "[1, 2]", "expected an object"},
        {"no uid", R"({"credential": "s3cret-XYZ"})", "missing member \"uid\""},
        {"no credential", R"({"uid": 1})", "missing member \"credential\""},
        {"credential a number", R"({"uid": 1, "credential": 12345})", "credential: expected a string"},
        {"negative uid", R"({"uid": -1, "credential": "s3cret-XYZ"})", "uid: expected a whole number"},
        {"uid too big", R"({"uid": 4294967296, "credential": "s3cret-XYZ"})", "uid: expected a whole number"},
        {"uid a fraction", R"({"uid": 1.5, "credential": "s3cret-XYZ"})", "uid: expected a whole number"},
        {"uid a string", R"({"uid": "1", "credential": "s3cret-XYZ"})", "uid: expected a whole number"},
        {"unknown member", head + R"("favorites": []})", "unknown member \"favorites\""},
        {"channels an object", head + R"("channels": {}})", "channels: expected an array"},
        {"channel not an object", head + R"("channels": [5]})", "channels[0]: expected an object"},
        {"channel without sid", head + R"("channels": [{"name": "x"}]})", "channels[0]: missing member \"sid\""},
        {"channel type too big", head + R"("channels": [{"sid": 5, "type": 256}]})",
         "channels[0].type: expected a whole number from 0 to 255"},
        {"channel name a number", head + R"("channels": [{"sid": 5, "name": 5}]})",
         "channels[0].name: expected a string"},
        {"channel flag a number", head + R"("channels": [{"sid": 5, "public": 1}]})",
         "channels[0].public: expected true or false"},
        {"channel misspelt member", head + R"("channels": [{"sid": 5, "nmae": "x"}]})",
         "channels[0]: unknown member \"nmae\""},
        {"channel twice", head + R"("channels": [{"sid": 5}, {"sid": 5}]})", "channels[1]: sid 5 is listed twice"},
        {"favourite outside the directory", head + channel + R"(, "favourites": [{"sid": 6}]})",
         "favourites[0]: sid 6 is not one of \"channels\""},
        {"guild outside the directory", head + channel + R"(, "guilds": [{"sid": 5}, {"sid": 7}]})",
         "guilds[1]: sid 7 is not one of \"channels\""},
        {"guild role too big", head + channel + R"(, "guilds": [{"sid": 5, "role": 65536}]})",
         "guilds[0].role: expected a whole number from 0 to 65535"},
        {"quick list outside the directory", head + R"("quickList": [{"sid": 6, "tid": 1}]})",
         "quickList[0]: sid 6 is not one of \"channels\""},
        {"application outside the directory", head + R"("applications": [{"sid": 6}]})",
         "applications[0]: sid 6 is not one of \"channels\""},
        {"unknown profile key", head + R"("profile": {"nickname": "x"}})", "profile: unknown profile key \"nickname\""},
        {"profile key too big", head + R"("profile": {"65536": "x"}})", "unknown profile key \"65536\""},
        {"profile value a flag", head + R"("profile": {"nick": true}})",
         "profile.nick: expected a string or a whole number"},
        {"user profile a list", head + R"("users": [{"uid": 2, "profile": []}]})",
         "users[0].profile: expected an object"},
        {"guild info entry misspelt", head + R"("guildInfo": [{"uid": 1, "entries": [{"idd": 1}]}]})",
         "guildInfo[0].entries[0]: unknown member \"idd\""},
        {"guild info code too big", head + R"("guildInfo": [{"uid": 1, "entries": [{"code": 70000}]}]})",
         "guildInfo[0].entries[0].code: expected a whole number from 0 to 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason = refusal(c.text);
        // An accepted document gives an empty reason, which contains none of the expected texts,
        // so it fails here too.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // This checks something only in rows whose document contains the text; the row with the
        // credential 12345, for example, passes it whatever the message says.
        EXPECT_EQ(reason.find("s3cret"), std::string::npos) << reason;
    }
}

TEST(EmulatorJson, FileProblemsNameTheFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "linfo-emulator-json-test";
    std::filesystem::create_directories(dir);
    const std::string missing = (dir / "missing.json").string();
    // Makes sure that nothing of this name is left from an earlier run. Removing a file that isn't
    // there is no error.
    std::filesystem::remove(missing);
    try {
        Emulator::fromJsonFile(missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const std::runtime_error& e) {
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the path and the words after it. The rest is left open.
        EXPECT_EQ(std::string(e.what()).rfind(missing + ": cannot be read", 0), 0u) << e.what();
    }

    const std::string bad = (dir / "bad.json").string();
    {
        // The stream lives in a block of its own, so it is closed, and its text written, before
        // the emulator reads the file below.
        std::ofstream out(bad);
        out << R"({"uid": 1, "credential": "c", "guilds": [{"sid": 9}]})";
    }
    try {
        Emulator::fromJsonFile(bad);
        ADD_FAILURE() << "a bad file was read";
    } catch (const std::runtime_error& e) {
        // For a file, the path goes in front of the same reason that parse gives for text. The
        // document has no channels at all, so any guild sid is outside the directory.
        EXPECT_EQ(std::string(e.what()), bad + ": guilds[0]: sid 9 is not one of \"channels\"");
    }
    std::filesystem::remove_all(dir);
}

// A state file is read up to 16 MiB: one of exactly that size (the demo
// account padded with white space) is read, one byte more is refused, and
// so is what is not a regular file, before anything is read from it.
TEST(EmulatorJson, AStateFileIsReadUpToItsBound) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "linfo-emulator-json-bound";
    std::filesystem::create_directories(dir);
    std::string demo;
    {
        std::ifstream in(demoFile(), std::ios::binary);
        demo.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_LT(demo.size(), EmulatorJson::kMaxFileBytes);
    const std::string path = (dir / "padded.json").string();
    auto writePadded = [&](std::size_t size) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << demo << std::string(size - demo.size(), ' ');
    };
    writePadded(EmulatorJson::kMaxFileBytes);
    EXPECT_EQ(EmulatorJson::readFile(path), DemoAccount::state());
    writePadded(EmulatorJson::kMaxFileBytes + 1);
    try {
        EmulatorJson::readFile(path);
        ADD_FAILURE() << "a file one byte past the bound was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), path + ": is larger than 16777216 bytes");
    }
    for (const std::string& notAFile : {std::string("/dev/zero"), dir.string()}) {
        try {
            EmulatorJson::readFile(notAFile);
            ADD_FAILURE() << notAFile << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      notAFile + ": is not a regular file (a device, a pipe or a socket), not a state file");
        }
    }
    std::filesystem::remove_all(dir);
}
