// Where the downloads the page starts are saved: the user's Downloads folder,
// under the suggested name reduced to its base name, never over an existing file;
// and the notice that says, once a download has ended, where it went.
#pragma once

#include <QSet>
#include <QString>

class QWebEngineDownloadRequest;

namespace qoa::shell {

class MainWindow;

QString downloads_dir();
// The last component of a suggested name ("/" and "\" both end components);
// "download" when nothing usable is left.
QString download_base_name(const QString& suggested);
// `name` in `dir`, or "stem (N).ext" with the first N that is free, both on
// disk and among the names already handed out (`reserved`, full paths).
QString free_download_name(const QString& dir, const QString& name, const QSet<QString>& reserved = {});

// The notice's text for a download that ended, naming the file and its folder.
QString download_notice_text(bool saved, const QString& name, const QString& dir);

// Shows the notice (titled "QOA 2.3") when `download` ends, saved or failed.
// While a test is running the notice waits for its end, so the patient's
// keyboard and screen stay the test's; on the way out none is shown. Counts the
// download as in progress until it ends.
void watch_download(QWebEngineDownloadRequest* download, MainWindow* window);

// Downloads watched that have not ended yet; the exit waits for them. Window thread.
int downloads_in_progress();

}  // namespace qoa::shell
