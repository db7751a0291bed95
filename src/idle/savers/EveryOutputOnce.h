// `velomire --every-output`: the savers on every output once, now, for the
// lines of idle daemons (swayidle, hypridle, xss-lock, xautolock) that start
// a command at idle and wait for its end.
#pragma once

namespace idle {

// Until the user's return ends them (0), or a stop signal (0): they all end
// with it. 1 when the saver could not start or ended unusually.
int CoverEveryOutputOnce();

}  // namespace idle
