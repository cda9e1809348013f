// Where the downloads the page starts are saved: the user's Downloads folder,
// under the suggested name reduced to its base name, never over an existing file.
#pragma once

#include <QSet>
#include <QString>

namespace qoa::shell {

QString downloads_dir();
// The last component of a suggested name ("/" and "\" both end components);
// "download" when nothing usable is left.
QString download_base_name(const QString& suggested);
// `name` in `dir`, or "stem (N).ext" with the first N that is free, both on
// disk and among the names already handed out (`reserved`, full paths).
QString free_download_name(const QString& dir, const QString& name, const QSet<QString>& reserved = {});

}  // namespace qoa::shell
