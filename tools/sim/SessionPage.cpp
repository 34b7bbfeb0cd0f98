/*
 * Turns a recorded session into a sequence diagram, either as a lone SVG or inside an HTML page
 * that also shows counts, tables and a panel of details. Each run is laid out by draw() from top
 * to bottom, and diagrams() stacks the runs by adding up their heights. What ties the page
 * together is one running index over the entries of all runs: draw() writes it into the markup as
 * data-i, html() builds its JSON array in the same order, and the script looks up the clicked
 * message by it. Entries that are not drawn still count, so both sides must number them alike.
 */
#include "SessionPage.h"

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "Transcript.h"
#include "ValueText.h"

namespace {

using Kind = SessionEntry::Kind;

// The diagram's geometry, in pixels.
constexpr int kWidth = 1060;
// Neighbouring lanes are 370 px apart on both sides, and kLabel depends on that: 48 characters at
// 7.2 px take about 346 px. Moving a lane means working out kLabel again.
constexpr int kUi = 190;       // the user interface's lane
constexpr int kModule = 560;   // the module's
constexpr int kBackEnd = 930;  // the back end's
constexpr int kTop = 64;       // the first row
// A strip for a note or step is 17 px high and starts 12 px above the row's y, so rows 22 px apart
// leave 5 px between two strips.
constexpr int kRow = 22;
// Characters of a label between two lanes (12 px monospace, about 7.2 px a
// character).
constexpr std::size_t kLabel = 48;

// Makes text fit for element content and for attributes in double quotes, the only quotes the
// generated markup uses, so an apostrophe may stay. It reads the input once, so the ampersands it
// writes are not escaped again. Bytes of multi-byte UTF-8 characters match no case and pass
// through whole.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string num(int v) { return std::to_string(v); }

// The height of the band that stands for a pause of `ms`: a second and two
// minutes must both be seen, and told apart.
int pauseHeight(uint64_t ms) { return 18 + static_cast<int>(std::lround(12.0 * std::log10(static_cast<double>(ms)))); }

// The body is bare markup without an svg element around it, in coordinates of the whole picture.
// The height is what the caller adds to y0 to place the next run.
struct Diagram {
    std::string body;
    int height = 0;
};

// One run's diagram, its top at `y0`; the entries are numbered from `first`
// (the index of the page's data).
Diagram draw(const SessionRun& run, int y0, std::size_t first) {
    std::string g;
    auto text = [&](int x, int y, const std::string& t, const char* cls, const char* anchor = "middle") {
        g += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" class=\"" + cls + "\" text-anchor=\"" + anchor + "\">" +
             escape(t) + "</text>";
    };
    // Lane titles.
    text(kUi, y0 + 24, "user interface", "lane");
    text(kModule, y0 + 24, "module (liblogininfo.so)", "lane");
    text(kBackEnd, y0 + 24, "back end (emulator)", "lane");
    text(12, y0 + 24, run.title, "run", "start");

    // Kept apart from g because the lifelines must go between the two, and their length is known
    // only once the last row is placed.
    std::string rows;
    int y = y0 + kTop;
    uint64_t last = 0;
    bool any = false;
    // Both maps are filled while the rows are laid out and read by the second loop, which can draw
    // a bracket only when both of its ends have a y.
    std::map<uint32_t, int> requestY;  // request number -> its row
    std::map<uint32_t, uint64_t> requestTime;
    for (std::size_t i = 0; i < run.entries.size(); ++i) {
        const SessionEntry& e = run.entries[i];
        // Skipped before the clock is looked at, so these entries cause neither a row nor a pause
        // band. Their index i is still used up, which keeps data-i in step with the page's data.
        if (e.kind == Kind::Pass || e.kind == Kind::Log) continue;
        // The test keeps the unsigned difference from wrapping and gives pauseHeight() at least 1
        // ms, as the logarithm of 0 has no finite value. A pause of 1 s gives 18 + 36 = 54 px, one
        // of two minutes 18 + 61 = 79 px. The first drawn entry has nothing to be measured against
        // and gets no band.
        if (any && e.time > last) {
            // The clock moved on: a band as high as the pause is long.
            const int h = pauseHeight(e.time - last);
            // The band starts 14 px above the current row and is 6 px shorter than the space it
            // takes, so it does not touch the row that follows.
            rows += "<rect x=\"96\" y=\"" + num(y - 14) + "\" width=\"" + num(kWidth - 110) + "\" height=\"" +
                    num(h - 6) + "\" class=\"pause\"/>";
            rows += "<text x=\"" + num(kWidth / 2) + "\" y=\"" + num(y - 14 + (h - 6) / 2 + 4) +
                    "\" class=\"pausetext\" text-anchor=\"middle\">" +
                    escape("the clock moves on " + Transcript::duration(e.time - last)) + "</text>";
            y += h;
        }
        // Rows that share an instant show the clock once, on the first of them.
        if (!any || e.time != last) {
            rows += "<text x=\"8\" y=\"" + num(y + 4) + "\" class=\"time\">" + Transcript::clock(e.time) + "</text>";
        }
        any = true;
        last = e.time;
        const std::string attrs = " data-i=\"" + std::to_string(first + i) + "\"";
        const std::string title = "<title>" + escape(Transcript::clock(e.time) + "  " + e.detail) + "</title>";
        // Draws one message on the current row. A crossed arrow ends three quarters of the way:
        // from 560 towards 930 it stops at 560 + 277 = 837 and gets a cross there instead of a
        // head. Otherwise the line stops 6 px short of the lane, under the 8 px head, so that its
        // end does not stick out past the tip.
        auto arrow = [&](int from, int to, const char* cls, const std::string& label, bool crossed = false) {
            const int end = crossed ? from + (to - from) * 3 / 4 : to;
            const int dir = to > from ? 1 : -1;
            std::string a = "<g class=\"m " + std::string(cls) + "\"" + attrs + ">" + title;
            a += "<line x1=\"" + num(from) + "\" y1=\"" + num(y) + "\" x2=\"" + num(end - (crossed ? 0 : dir * 6)) +
                 "\" y2=\"" + num(y) + "\"/>";
            if (crossed) {
                a += "<path class=\"cross\" d=\"M" + num(end - 6) + " " + num(y - 6) + " l12 12 M" + num(end - 6) +
                     " " + num(y + 6) + " l12 -12\"/>";
            } else {
                a += "<path class=\"head\" d=\"M" + num(to) + " " + num(y) + " l" + num(-dir * 8) + " -4 v8 z\"/>";
            }
            const int mid = (from + end) / 2;
            // The label is cut before it is escaped. The other way round, the cut could split an
            // entity and the length would count markup instead of visible characters.
            a += "<text x=\"" + num(mid) + "\" y=\"" + num(y - 4) + "\" text-anchor=\"middle\">" +
                 escape(ValueText::cut(label, kLabel)) + "</text></g>";
            rows += a;
        };
        switch (e.kind) {
            case Kind::Host:
                arrow(kUi, kModule, "host", e.label);
                break;
            case Kind::Request: {
                // A drop is recognised only as the very next entry of the run with the same
                // number. Whatever records the session has to put it right behind its request,
                // since the Drop entry itself draws no arrow.
                const bool dropped = i + 1 < run.entries.size() && run.entries[i + 1].kind == Kind::Drop &&
                                     run.entries[i + 1].number == e.number;
                // Dropped wins over retry in the colours, but a retry that is dropped still gets
                // its bracket, because the second loop looks at e.retry and not at the class.
                arrow(kModule, kBackEnd,
                      dropped   ? "request dropped"
                      : e.retry ? "request retry"
                                : "request",
                      e.label + (dropped ? " dropped" : ""), dropped);
                // Noted for dropped requests too, since a bracket may have to start at one.
                requestY[e.number] = y;
                requestTime[e.number] = e.time;
                break;
            }
            case Kind::Drop:
                // This continues the loop over the entries, not just the switch, so y does not
                // move on and no empty row is left.
                continue;  // drawn on its request's arrow
            case Kind::Packet:
                // The first match decides the colour: a push that a fault touched is shown as a
                // push. A packet that neither was pushed, nor hit by a fault, nor answers a
                // request is drawn dashed. An answers value of 0 means no request; with 7 the
                // label ends in "→ #7".
                arrow(kBackEnd, kModule,
                      e.push      ? "packet push"
                      : e.fault   ? "packet fault"
                      : e.answers ? "packet"
                                  : "packet scenario",
                      e.label + (e.answers ? " → #" + std::to_string(e.answers) : ""));
                break;
            case Kind::Event:
                arrow(kModule, kUi, "event", e.label);
                break;
            case Kind::Table:
                arrow(kModule, kUi, "table", e.label);
                break;
            case Kind::Note:
            case Kind::Step:
            case Kind::Failure:
            case Kind::Error: {
                // Failures and errors share one look. These strips span the lanes, so the label
                // may be longer: 130 characters from x 104 end near 1040, inside the strip's right
                // edge at 1046.
                const char* cls = e.kind == Kind::Note ? "note" : e.kind == Kind::Step ? "step" : "bad";
                rows += "<g class=\"m " + std::string(cls) + "\"" + attrs + ">" + title + "<rect x=\"96\" y=\"" +
                        num(y - 12) + "\" width=\"" + num(kWidth - 110) + "\" height=\"17\"/>";
                rows +=
                    "<text x=\"104\" y=\"" + num(y + 1) + "\">" + escape(ValueText::cut(e.label, 130)) + "</text></g>";
                break;
            }
            default:
                break;
        }
        y += kRow;
    }
    // Retries: a bracket on the back end's side from the request that got
    // no answer to the one that repeats it.
    for (std::size_t i = 0; i < run.entries.size(); ++i) {
        const SessionEntry& e = run.entries[i];
        if (e.kind != Kind::Request || !e.retry) continue;
        // The first word of the label identifies the request; a label without a space is compared
        // whole, as substr then takes everything.
        const std::string uri = e.label.substr(0, e.label.find(' '));
        uint32_t earlier = 0;
        for (std::size_t j = 0; j < i; ++j) {
            const SessionEntry& b = run.entries[j];
            // Later matches overwrite earlier ones, so the nearest one before the retry wins. With
            // requests 1, 2 and 3 for the same word, the bracket of 3 starts at 2, not at 1. The
            // match goes by label alone; answers are not looked at.
            if (b.kind == Kind::Request && b.label.substr(0, b.label.find(' ')) == uri) earlier = b.number;
        }
        // Number 0 stands for "none found". Asking count() first matters because operator[] would
        // add a missing request at y 0 and draw the bracket from the top of the picture.
        if (!earlier || !requestY.count(earlier) || !requestY.count(e.number)) continue;
        const int a = requestY[earlier], b = requestY[e.number];
        const int x = kBackEnd + 30;
        rows += "<path class=\"retry\" d=\"M" + num(kBackEnd + 6) + " " + num(a) + " H" + num(x) + " V" + num(b) +
                " H" + num(kBackEnd + 6) + "\"/>";
        // Turned by 90 degrees about its own anchor, so the text runs down along the bracket,
        // centred between the two rows.
        rows += "<text x=\"" + num(x + 6) + "\" y=\"" + num((a + b) / 2) +
                "\" class=\"retrytext\" text-anchor=\"middle\"" + " transform=\"rotate(90 " + num(x + 6) + " " +
                num((a + b) / 2) + ")\">" +
                escape("retry after " + Transcript::duration(e.time - requestTime[earlier])) + "</text>";
    }
    const int bottom = y;
    std::string lanes;
    for (int x : {kUi, kModule, kBackEnd}) {
        lanes += "<line class=\"lifeline\" x1=\"" + num(x) + "\" y1=\"" + num(y0 + 34) + "\" x2=\"" + num(x) +
                 "\" y2=\"" + num(bottom) + "\"/>";
    }
    Diagram d;
    // SVG paints in document order: with the lifelines before the rows, strips, bands and arrows
    // cover them.
    d.body = g + lanes + rows;
    // Counts from the run's own top and adds a 16 px margin. Three rows at one instant give 64 +
    // 66 + 16 = 146; a run without entries still takes 80 for its titles.
    d.height = bottom - y0 + 16;
    return d;
}

// The class names must match those draw() writes. The general .m rules have to stay ahead of those
// for host, event and the like: both weigh the same in CSS, so the later one wins. A bracket is a
// path with class retry outside any .m group, hence its own rule.
const char* const kStyle = R"(
svg.seq { font: 12px monospace; background: #fff; }
svg.seq .lane { font-weight: bold; font-size: 13px; }
svg.seq .run { font-weight: bold; fill: #555; }
svg.seq .lifeline { stroke: #bbb; stroke-dasharray: 4 3; }
svg.seq .time { fill: #666; font-size: 11px; }
svg.seq .m line { stroke: #333; stroke-width: 1.5; }
svg.seq .m .head { fill: #333; }
svg.seq .m text { fill: #222; }
svg.seq .host line { stroke: #1f5fa8; } svg.seq .host .head { fill: #1f5fa8; } svg.seq .host text { fill: #1f5fa8; }
svg.seq .event line { stroke: #2a7d2a; } svg.seq .event .head { fill: #2a7d2a; } svg.seq .event text { fill: #2a7d2a; }
svg.seq .table line { stroke: #8a8a8a; stroke-dasharray: 2 2; } svg.seq .table .head { fill: #8a8a8a; } svg.seq .table text { fill: #666; }
svg.seq .push line { stroke: #7b3fa0; } svg.seq .push .head { fill: #7b3fa0; } svg.seq .push text { fill: #7b3fa0; }
svg.seq .fault line { stroke: #c06000; } svg.seq .fault .head { fill: #c06000; } svg.seq .fault text { fill: #c06000; }
svg.seq .scenario line { stroke: #555; stroke-dasharray: 6 3; }
svg.seq .dropped line { stroke: #c00; stroke-dasharray: 5 3; } svg.seq .dropped text { fill: #c00; text-decoration: line-through; }
svg.seq .cross { stroke: #c00; stroke-width: 3; fill: none; }
svg.seq .retry line { stroke: #b05a00; } svg.seq .retry .head { fill: #b05a00; }
svg.seq path.retry { stroke: #b05a00; fill: none; stroke-dasharray: 3 3; }
svg.seq .retrytext { fill: #b05a00; font-size: 11px; }
svg.seq .note rect { fill: #fff8d8; } svg.seq .note text { font-style: italic; fill: #554400; }
svg.seq .step rect { fill: #f2f2f2; } svg.seq .step text { fill: #555; }
svg.seq .bad rect { fill: #ffd8d8; } svg.seq .bad text { fill: #900; font-weight: bold; }
svg.seq .pause { fill: #eef3fb; stroke: #9ab; stroke-dasharray: 6 4; }
svg.seq .pausetext { fill: #456; font-style: italic; }
svg.seq .m { cursor: pointer; }
svg.seq .m.sel text { font-weight: bold; }
)";

struct Svg {
    std::string body;
    int height = 0;
};

Svg diagrams(const SessionRecord& record) {
    Svg out;
    std::size_t first = 0;
    for (const SessionRun& run : record.runs()) {
        Diagram d = draw(run, out.height, first);
        out.body += d.body;
        out.height += d.height;
        // Adds all entries, drawn or not. After a first run of 40 entries, the second run's first
        // entry is number 40, just where html() puts it in its array.
        first += run.entries.size();
    }
    return out;
}

// A standalone file needs the namespace to be recognised as SVG and has to bring its own style and
// background. Inside the page the HTML parser supplies the namespace and the style stands in the
// head.
std::string svgElement(const SessionRecord& record, bool standalone) {
    Svg s = diagrams(record);
    std::string out = "<svg class=\"seq\"";
    if (standalone) out += " xmlns=\"http://www.w3.org/2000/svg\"";
    out += " width=\"" + num(kWidth) + "\" height=\"" + num(s.height) + "\" viewBox=\"0 0 " + num(kWidth) + " " +
           num(s.height) + "\">";
    if (standalone)
        out += "<style>" + std::string(kStyle) + "</style><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>";
    out += s.body + "</svg>";
    return out;
}

}  // namespace

std::string SessionPage::svg(const SessionRecord& record) { return svgElement(record, true) + "\n"; }

std::string SessionPage::html(const SessionRecord& record) {
    nlohmann::json data = nlohmann::json::array();
    for (const SessionRun& run : record.runs()) {
        for (const SessionEntry& e : run.entries) {
            // Entries of every kind go in, also those draw() skips; filtering here would shift the
            // index and show the wrong details.
            data.push_back({{"time", Transcript::clock(e.time)}, {"detail", e.detail}});
        }
    }
    // By default dump() throws on invalid UTF-8; with replace, a stray byte in a detail becomes a
    // replacement character and the page is still written. The loop below may add a backslash
    // before a slash because JSON reads that pair as a plain slash, so the parsed values stay the
    // same. It moves on by 3, the length of what it put in.
    std::string json = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Inside a script element nothing may close it.
    for (std::size_t at = json.find("</"); at != std::string::npos; at = json.find("</", at + 3))
        json.replace(at, 2, "<\\/");

    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>logininfo-sim</title>\n<style>\n"
        "body { font: 14px sans-serif; margin: 16px; color: #222; }\n"
        "h1 { font-size: 18px; } h2 { font-size: 16px; margin-top: 28px; }\n"
        "#detail { position: sticky; top: 0; background: #fafafa; border: 1px solid #ccc; padding: 8px; white-space: "
        "pre-wrap;"
        " word-break: break-all; font: 12px monospace; max-height: 30vh; overflow: auto; min-height: 2.5em; }\n"
        "table { border-collapse: collapse; font: 12px monospace; margin: 8px 0 16px; }\n"
        "td, th { border: 1px solid #ccc; padding: 2px 6px; text-align: left; } th { background: #eee; }\n"
        "caption { text-align: left; font-weight: bold; padding: 4px 0; }\n"
        ".legend span { display: inline-block; margin-right: 14px; }\n" +
        std::string(kStyle) + "</style></head><body>\n<h1>logininfo-sim: the session</h1>\n";
    for (const SessionRun& run : record.runs()) {
        out += "<p>" + escape(run.title) + ": " + std::to_string(run.passed) + " passed, " +
               std::to_string(run.failed) + " failed</p>\n";
    }
    out +=
        "<p class=\"legend\"><span style=\"color:#1f5fa8\">&#8594; a step of the user interface</span>"
        "<span>&#8594; a request</span><span style=\"color:#c00\">&#10007; dropped by a fault</span>"
        "<span style=\"color:#b05a00\">&#8594; a retry</span><span>&#8592; an answer (&#8594; #N: the request it "
        "answers)</span>"
        "<span style=\"color:#7b3fa0\">&#8592; a push</span><span style=\"color:#c06000\">&#8592; delayed or recoded "
        "by a fault</span>"
        "<span style=\"color:#2a7d2a\">&#8592; an event</span><span style=\"color:#666\">&#8592; a table change</span>"
        "<span style=\"background:#eef3fb\">the clock moving on</span></p>\n";
    out += "<div id=\"detail\">Hover over a message for its fields; click it to show them here.</div>\n";
    out += svgElement(record, false) + "\n";
    for (const SessionRun& run : record.runs()) {
        out += "<h2>" + escape(run.title) + ": the tables after the session</h2>\n";
        if (run.tables.empty()) out += "<p>No table was written.</p>\n";
        for (const SessionTable& t : run.tables) {
            // The plural is the unit plus "s" unless there is exactly one row, so 0 also takes the
            // plural.
            out += "<table><caption>" + escape(t.name) + " (" + std::to_string(t.rows.size()) + " " + t.unit +
                   (t.rows.size() == 1 ? "" : "s") + ")";
            if (t.removed) out += " &#8212; removed at " + Transcript::clock(t.removedAt) + "; its rows as last seen";
            out += "</caption><tr>";
            for (const std::string& h : t.header) out += "<th>" + escape(h) + "</th>";
            out += "</tr>";
            for (const auto& row : t.rows) {
                out += "<tr>";
                for (const std::string& c : row) out += "<td>" + escape(c) + "</td>";
                out += "</tr>";
            }
            out += "</table>\n";
        }
    }
    // The JSON is not passed through escape(): a script element's content is raw text, and
    // entities in it would reach JSON.parse undecoded. Its type keeps the browser from running it.
    out += "<p id=\"status\"></p>\n<script type=\"application/json\" id=\"entries\">" + json + "</script>\n";
    // Runs as soon as it is parsed, so the drawing, the panel, the status line and the data must
    // all stand before it. It checks that each drawn message has its data and reports the result
    // in the document title, "ok" or "error: ..."; a session with nothing drawn counts as an
    // error. Details are set as textContent, so markup in them is shown and not interpreted.
    out += R"(<script>
(function () {
  try {
    var data = JSON.parse(document.getElementById('entries').textContent);
    var marks = document.querySelectorAll('[data-i]');
    if (marks.length === 0) throw new Error('no message was drawn');
    var panel = document.getElementById('detail');
    marks.forEach(function (m) {
      var e = data[Number(m.getAttribute('data-i'))];
      if (!e) throw new Error('message ' + m.getAttribute('data-i') + ' has no data');
      m.addEventListener('click', function () {
        marks.forEach(function (x) { x.classList.remove('sel'); });
        m.classList.add('sel');
        panel.textContent = e.time + '  ' + e.detail;
      });
    });
    document.getElementById('status').textContent = marks.length + ' messages drawn';
    document.title = 'ok';
  } catch (err) {
    document.title = 'error: ' + err.message;
  }
})();
</script>
</body></html>
)";
    return out;
}
