// Another copy's commits reaching the screen: the refresh of the client register after one
// client changed, at 100 000 clients against 1 000, and typing in its locator while another
// process commits a change every 100 ms against typing without it.
#pragma once

#include <QString>
#include <functional>

namespace varko::bench {

// Prints the `RATIO refresh_one_change_100k` and `RATIO live_typing` lines that `wants` asks
// for; `self` is this program, started again as the writing copy.
void liveBench(const std::function<bool(const char*)>& wants, const QString& dir,
               const QString& self);

// The writing copy (`--live-writer <database> <ms>`): with 0, commits a change of the client
// named by each line read and answers "ok"; otherwise commits one every `ms` until its input
// closes.
int liveWriter(const QString& database, int ms);

} // namespace varko::bench
