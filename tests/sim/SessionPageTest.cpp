// The picture of a session: the demo's page rendered by headless Chromium
// (skipped where /usr/bin/chromium is not installed: scripts/html-check.sh
// installs it and runs these tests), its script's own report, a screenshot
// that is not blank; the diagram the README shows is the one the tool
// writes now.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "sim/SessionPage.h"
#include "sim/SessionRecord.h"

// Runs the simulator, and for the page test also Chromium, as child processes and judges the files
// they leave behind. A test makes a Scratch, spawn() sends a child's output into it, and slurp()
// reads the results back as strings to be searched or, for the screenshot, decoded by pixels().
// The Scratch must outlive these reads, because its destructor deletes the directory. The last
// test starts no process: it calls SessionPage::svg directly on a record built in memory.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Reads in binary so that PNG bytes arrive unchanged. A file that cannot be opened gives an empty
// string rather than an error, so a missing output shows up in the checks that follow.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs `args` with standard input from /dev/null and standard output into
// `out`; returns the exit code.
int spawn(std::vector<std::string> args, const fs::path& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard error gets its own file, named after `out` with ".err" added, which the tests print
    // when a child fails.
    posix_spawn_file_actions_addopen(&actions, 2, (out.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers refer to the strings in the by-value `args`, so that vector must not change
    // before the spawn. The closing null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int code = -1;
    // posix_spawn does not search PATH, so args[0] has to be a path to the program. The child gets
    // this process's environment.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal has no exit code and counts as -1, the same result as a child
        // that could not be started. A test for 0 therefore catches both.
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return code;
}

// The name depends on the process id alone, so two of these alive at once in one process would
// share, and delete, the same directory. Clearing it first removes leftovers from an earlier
// process with the same id.
struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("linfo-page-" + std::to_string(getpid()));
    Scratch() {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
};

// Reads a big-endian number: the bytes 00 00 04 4C give 1100. The casts through unsigned char keep
// bytes of 0x80 and above from being sign-extended and spoiling the higher bits.
uint32_t be32(const std::string& s, std::size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// The pixels of an 8-bit RGB or RGBA PNG, as 0xRRGGBB.
std::vector<uint32_t> pixels(const std::string& png, uint32_t& width, uint32_t& height) {
    if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) throw std::runtime_error("not a PNG");
    std::string idat;
    int colour = 0;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence the step of
    // 12 + length. The 13-byte IHDR at offset 8 is thus followed by a chunk at 33.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length = be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (type == "IHDR") {
            width = be32(png, at + 8);
            height = be32(png, at + 12);
            if (png[at + 16] != 8) throw std::runtime_error("not 8 bits a channel");
            colour = png[at + 17];
        } else if (type == "IDAT") {
            // The IDAT chunks are pieces of one zlib stream, so they are joined in file order and
            // inflated together.
            idat += png.substr(at + 8, length);
        }
        at += 12 + length;
    }
    // Colour type 6 is RGBA and 2 is RGB. Anything else, including a file without an IHDR, ends in
    // the exception below.
    const std::size_t channels = colour == 6 ? 4 : colour == 2 ? 3 : 0;
    if (channels == 0) throw std::runtime_error("not RGB or RGBA");
    const std::size_t stride = width * channels;
    // Each row is stored as one filter byte followed by its pixels. An RGB image of 1100 by 1400
    // has a stride of 3300 and inflates to 1400 * 3301 = 4621400 bytes; any other size is
    // rejected.
    std::vector<unsigned char> raw(height * (stride + 1));
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())) !=
            Z_OK ||
        size != raw.size()) {
        throw std::runtime_error("the image data does not inflate");
    }
    std::vector<unsigned char> line(stride), prior(stride, 0);
    std::vector<uint32_t> out;
    out.reserve(static_cast<std::size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char filter = raw[y * (stride + 1)];
        const unsigned char* in = &raw[y * (stride + 1) + 1];
        for (std::size_t x = 0; x < stride; ++x) {
            // The neighbours are the same channel of the pixel to the left (a), above (b) and
            // above left (c), taken from bytes already restored. Outside the image they count as
            // 0, which is why `prior` starts zeroed.
            const int a = x >= channels ? line[x - channels] : 0, b = prior[x],
                      c = x >= channels ? prior[x - channels] : 0;
            int predictor = 0;
            switch (filter) {
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    predictor = (a + b) / 2;
                    break;
                case 4: {
                    // The Paeth filter picks the neighbour closest to a + b - c, with ties going
                    // to a, then b. For a=100, b=50, c=60, p is 90 and the distances are 10, 40
                    // and 30, so a is chosen.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    break;
            }
            // The sum wraps modulo 256, as the format requires: 250 + 10 is stored as 4. Filter 0
            // leaves the predictor at 0 and copies the byte.
            line[x] = static_cast<unsigned char>(in[x] + predictor);
        }
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = &line[x * channels];
            // Alpha is dropped, so white is 0xFFFFFF for RGB and RGBA alike.
            out.push_back(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
        }
        prior = line;
    }
    return out;
}

// Holds only the options both runs share; the caller appends the output mode and the page's URL.
// Each run passes its own profile directory, so no state carries over between them.
std::vector<std::string> chromium(const fs::path& profile) {
    std::vector<std::string> args = {"/usr/bin/chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.string()};
    // Chromium refuses to start as root while its sandbox is on.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    return args;
}

}  // namespace

TEST(SessionPage, TheDemoPageRendersInChromium) {
    if (!fs::exists("/usr/bin/chromium")) {
        GTEST_SKIP()
            << "skipped: /usr/bin/chromium is not installed (scripts/html-check.sh installs it and runs this check)";
    }
    Scratch s;
    const fs::path page = s.dir / "demo.html", png = s.dir / "demo.png", dom = s.dir / "dom.html";
    ASSERT_EQ(spawn({LINFO_SIM_PATH, "--module", LINFO_MODULE_PATH, "demo", "--no-hex", "--html", page.string()},
                    s.dir / "out"),
              0)
        << slurp(s.dir / "out.err");
    const std::string html = slurp(page);
    // Self-contained: nothing is fetched.
    for (const char* outside : {"src=\"http", "href=\"http", "@import", "url(http"}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(html.find(outside), std::string::npos);
    }

    std::vector<std::string> shot = chromium(s.dir / "profile-shot");
    // The window size sets the size of the screenshot, which the width and height checks below
    // rely on.
    shot.insert(shot.end(), {"--window-size=1100,1400", "--screenshot=" + png.string(), "file://" + page.string()});
    ASSERT_EQ(spawn(shot, s.dir / "shot"), 0) << slurp(s.dir / "shot.err");
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> image = pixels(slurp(png), width, height);
    EXPECT_EQ(width, 1100u);
    EXPECT_EQ(height, 1400u);
    // Not blank: many pixels that are not the background, in several colours
    // (the lanes' arrows, the note bands, the pause).
    std::size_t inked = 0;
    std::set<uint32_t> colours;
    for (uint32_t p : image) {
        if (p != 0xFFFFFF) ++inked;
        colours.insert(p);
    }
    // For 1100 by 1400 pixels the threshold is 1540000 / 50, so more than 30800 pixels must differ
    // from white.
    EXPECT_GT(inked, image.size() / 50) << inked << " of " << image.size();
    EXPECT_GT(colours.size(), 20u);

    std::vector<std::string> read = chromium(s.dir / "profile-dom");
    // --dump-dom prints the document as it stands after loading, so these checks see what the
    // page's script changed, which the HTML on disk cannot show.
    read.insert(read.end(), {"--dump-dom", "file://" + page.string()});
    ASSERT_EQ(spawn(read, dom), 0) << slurp(dom.string() + ".err");
    const std::string after = slurp(dom);
    EXPECT_NE(after.find("<title>ok</title>"), std::string::npos) << after.substr(0, 400);
    EXPECT_NE(after.find(" messages drawn</p>"), std::string::npos);
}

// The README's picture of the demo is the diagram the tool writes now
// (after a change: logininfo-sim demo --svg tools/sim/demo-session.svg).
TEST(SessionPage, TheReadmePictureIsCurrent) {
    Scratch s;
    const fs::path svg = s.dir / "demo.svg";
    ASSERT_EQ(spawn({LINFO_SIM_PATH, "--module", LINFO_MODULE_PATH, "demo", "--no-hex", "--svg", svg.string()},
                    s.dir / "out"),
              0);
    const std::string now = slurp(svg);
    EXPECT_EQ(now.rfind("<svg class=\"seq\" xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_EQ(now.find("<script"), std::string::npos);
    // The match is byte for byte, so the demo's output has to be the same on every run. Comparing
    // inside EXPECT_TRUE keeps both whole documents out of the failure message.
    EXPECT_TRUE(now == slurp(fs::path(LINFO_SOURCE_DIR) / "tools/sim/demo-session.svg"))
        << "tools/sim/demo-session.svg is not what logininfo-sim demo --svg writes now";
}

// What the diagram marks, on a record made by hand: a dropped request
// crossed out, the retry tied to it across the pause, a push, an event.
TEST(SessionPage, TheDiagramMarksDropsRetriesPausesAndPushes) {
    SessionRecord record;
    record.begin("by hand");
    // The detail carries angle brackets on purpose: the last mark below expects them escaped as
    // &lt; and &gt; in the tooltip.
    auto add = [&](SessionEntry::Kind kind, uint64_t time, std::string label, uint32_t number = 0, bool retry = false) {
        SessionEntry e;
        e.kind = kind;
        e.time = time;
        e.label = label;
        e.detail = label + " <all of it>";
        e.number = number;
        e.retry = retry;
        record.add(e);
    };
    add(SessionEntry::Kind::Host, 0, "login");
    add(SessionEntry::Kind::Request, 0, "1795 PGetAndCheckUInfoReq #1", 1);
    // The drop carries number 1, the number of the request it belongs to. The next request comes
    // at 120000 ms, which the marks expect to read as 2 min.
    add(SessionEntry::Kind::Drop, 0, "dropped", 1);
    add(SessionEntry::Kind::Request, 120000, "1795 PGetAndCheckUInfoReq #2", 2, true);
    SessionEntry push;
    push.kind = SessionEntry::Kind::Packet;
    push.time = 120000;
    push.label = "2054 push resync";
    push.push = true;
    record.add(push);
    add(SessionEntry::Kind::Event, 120000, "91000 uinfo");
    const std::string svg = SessionPage::svg(record);
    // data-i is the entry's position in the record, counted from 0: login is 0, the first request
    // 1, the drop 2, the retry 3, the push 4 and the event 5. The drop gets no element of its own,
    // yet the later entries keep their positions.
    const char* marks[] = {
        "class=\"m request dropped\" data-i=\"1\"",
        "<path class=\"cross\"",
        "1795 PGetAndCheckUInfoReq #1 dropped",
        "class=\"m request retry\" data-i=\"3\"",
        "retry after 2 min",
        "the clock moves on 2 min",
        "class=\"m packet push\" data-i=\"4\"",
        "class=\"m event\" data-i=\"5\"",
        "<title>00:00.000  1795 PGetAndCheckUInfoReq #1 &lt;all of it&gt;</title>",
    };
    for (const char* m : marks) EXPECT_NE(svg.find(m), std::string::npos) << m << "\n" << svg;
    EXPECT_EQ(svg.find("data-i=\"2\""), std::string::npos) << "the drop is drawn on its request";
}
