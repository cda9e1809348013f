// Qt and the webview library read the XDG user-dirs file themselves, with a plain
// open that waits for good on a FIFO. When that file is there but is no regular
// file, they are handed a configuration folder of their own for the run (empty,
// the user's own, inside the application's data folder), where no such file
// stands; the program's own readers keep reading the user's real folder, without
// ever waiting. With a regular file (or none) nothing changes.
#pragma once

namespace qoa::shell {

// Before Qt's application exists and while no other thread runs (it sets the
// environment), after the application's name is set.
void shelter_from_user_dirs_file();

// Once Qt's application is gone: removes the folder the shelter made for this
// run alone (in the temporary folder, when there was no data folder to hold it).
void leave_user_dirs_shelter();

}  // namespace qoa::shell
