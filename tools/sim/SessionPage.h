#pragma once

#include <string>

#include "SessionRecord.h"

// A picture of the sessions of a run. svg() is a sequence diagram in three
// lanes (user interface, module, back end) down the simulated time: every
// step into the module, request, packet, event and table change an arrow,
// a dropped request crossed out, a retry tied to the request it repeats,
// pushes and faulted answers in colours of their own, a pause of the clock
// a band as high as the pause is long (on a log scale); the full fields of
// each message in its tooltip. html() is one self-contained page (inline
// CSS, SVG and script, nothing fetched) with the diagrams, a panel that
// shows the message clicked, and the tables as the user interface last saw
// them. The page's script sets the title to "ok" once it has set up every
// message, or to "error: …".
//
// Both are the same for the same record: no date, path or random number in
// them.
class SessionPage {
public:
    static std::string svg(const SessionRecord& record);
    static std::string html(const SessionRecord& record);
};
