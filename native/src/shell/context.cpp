/*
 * Builds the application context once from the user's settings and the built-in resources, and
 * turns it into the host object script given to the page. build_context fills the version, updater
 * endpoint and key, package data, a desktop-scoped permission set, the host scripts and the AI
 * origin. host_object_source wraps the web channel library, the origin and those scripts in one
 * guarded function.
 */
#include "shell/context.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <stdexcept>

#include "core/known_folders.h"
#include "core/settings.h"

namespace qoa::shell {

SemVer SemVer::parse(const std::string& text) {
    SemVer v;
    int* parts[] = {&v.major, &v.minor, &v.patch};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        // from_chars reports errc::result_out_of_range for a part that overflows int. For example
        // "2.3.2" yields 2, 3, 2, while "2.3" (no third part) and "2.3.2-beta" (text left over)
        // both throw.
        auto [next, ec] = std::from_chars(p, end, *parts[i]);
        // The negative check rejects "-1", which from_chars accepts for an int.
        if (ec != std::errc() || next == p || *parts[i] < 0)
            throw std::invalid_argument("invalid version `" + text + "`");
        p = next;
        if (i < 2) {
            if (p == end || *p != '.') throw std::invalid_argument("invalid version `" + text + "`");
            ++p;
        }
    }
    if (p != end) throw std::invalid_argument("invalid version `" + text + "`");
    return v;
}

// Any failure to open throws std::runtime_error, which build_context lets escape to its caller.
static QString read_resource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing built-in resource " + path.toStdString());
    return QString::fromUtf8(f.readAll());
}

AppContext build_context(const ContextInputs& inputs) {
    const core::Settings settings = core::load_settings();
    AppContext ctx;
    ctx.config.version = inputs.version;
    const std::string endpoint = settings.update_endpoint();
    // An empty endpoint leaves the list empty, so the updater gets no address.
    if (!endpoint.empty()) ctx.config.plugins.updater.endpoints.push_back(endpoint);
    ctx.config.plugins.updater.pubkey = settings.update_public_key;

    ctx.package.name = ctx.config.product_name;
    // May throw std::invalid_argument, ending the build.
    ctx.package.version = SemVer::parse(ctx.config.version);

    FileScope scope;
    if (auto desk = core::desktop_dir()) scope.desktop = *desk;
    ctx.permissions = make_window_permissions(std::move(scope));

    // This order is the order the scripts are joined in host_object_source.
    for (const char* name : {"core", "dialog", "fs", "shell", "updater"})
        ctx.host_scripts.push_back({name, read_resource(QStringLiteral(":/host/%1.js").arg(name))});
    ctx.ai_origin = settings.ai_origin;
    if (QFile::exists(QStringLiteral(":/icons/icon.png"))) ctx.window_icon = QStringLiteral(":/icons/icon.png");
    return ctx;
}

QString host_object_source(const AppContext& ctx) {
    QString channel = read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // Encoding the origin as a one-element JSON array leaves quoting and escaping to
    // QJsonDocument; the script takes element [0], so "x" arrives as ["x"][0].
    const QString origin = QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(ctx.ai_origin)})
                                                 .toJson(QJsonDocument::Compact));
    QString src;
    // The wrapper returns early outside the top frame, on another scheme or host, without the
    // channel transport, or when __NATIVO__ is already set; `module` is shadowed inside it.
    src += QStringLiteral(
        "(function () {\n"
        "'use strict';\n"
        "if (window.top !== window || location.protocol !== '%1:' || location.host !== '%2') return;\n"
        "if (typeof qt === 'undefined' || !qt.webChannelTransport || window.__NATIVO__) return;\n"
        "var module = undefined;\n")
               .arg(QString::fromLatin1(kPageScheme.data(), kPageScheme.size()),
                    QString::fromLatin1(kPageHost.data(), kPageHost.size()));
    src += channel;
    src += QStringLiteral("\nvar __aiOrigin = %1[0];\n").arg(origin);
    for (const auto& script : ctx.host_scripts) {
        src += script.source;
        src += QLatin1Char('\n');
    }
    src += QStringLiteral("})();\n");
    return src;
}

}  // namespace qoa::shell
