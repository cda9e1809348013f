// The page's embedded assets: every file under frontend/ plus the page libraries
// (under /libs/), brotli-compressed at build time and looked up through a perfect
// hash. Part of the static library `qoa_core` (no second library to link). Qt-free.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qoa::assets {

struct ServedAsset {
    int status = 404;           // 200 when a file is served (missing paths get index.html)
    std::string media_type;     // e.g. "text/html", "image/vnd.microsoft.icon"
    std::string body;           // the file's bytes, decompressed
};

// Answers one request of the page. `url_path` is the request's path still %-encoded
// (e.g. QUrl::path(QUrl::FullyEncoded)), with or without the leading "/".
ServedAsset serve_asset_request(std::string_view url_path);

// Exact lookup of one table path such as "/js/formulario.js" (a missing leading "/"
// is added); nullopt when missing or when the stream does not decompress.
std::optional<std::string> lookup_asset(std::string_view path);

// Media type by the content's signature, else by the path's extension.
std::string media_type_for(std::string_view path, std::string_view content);

// Every path in the table, in table order.
std::size_t asset_count();
std::string_view asset_path(std::size_t index);

}  // namespace qoa::assets
