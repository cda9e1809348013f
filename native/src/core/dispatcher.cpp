/*
 * Runs a page command by name: the name picks a row of a fixed table, and the row's keys are
 * filled in. They come from text members the caller already holds, else from a fast reader for
 * flat objects of strings, else from the general JSON reader, and then the row's function is
 * called. Unknown commands and missing or non-text arguments come back as an InvokeResult with an
 * error text. file_written_by reads the same arguments to name the native path a saving command
 * writes.
 */
#include "core/dispatcher.h"

#include <algorithm>
#include <array>
#include <optional>
#include <initializer_list>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commands.h"
#include "core/file_state.h"
#include "core/known_folders.h"
#include "core/paths.h"

namespace qoa::core {
namespace {

// The arguments in the order of the command's keys: the required ones always
// there, the optional ones only when the page passed them.
struct Args {
    // Filled in key order by invoke_dispatcher. run() sizes optional to the row's optional_count,
    // so a row's lambda may read optional[0] even when nothing was passed.
    std::vector<std::string> required;
    std::vector<std::optional<std::string>> optional;
    const std::string& operator[](std::size_t i) const { return required[i]; }
};

struct Command {
    std::string_view name;
    // Up to three key names; only the first all_keys() are used.
    std::array<std::string_view, 3> keys;
    std::size_t key_count;       // the first keys, which every call must give
    std::size_t optional_count;  // the keys after them, added later: older calls leave them out
    // Called with required holding exactly key_count texts.
    CommandResult (*run)(const Args&);
    std::size_t all_keys() const { return key_count + optional_count; }
};

// salvar_historico_json is the only row with an optional key. versaoLida reaches the command as
// nullopt when the page leaves it out or sends null.
const Command command_table[] = {
    {"get_ai_key", {}, 0, 0, [](const Args&) { return get_ai_key(); }},
    {"ler_arquivo", {"caminho"}, 1, 0, [](const Args& a) { return ler_arquivo(a[0]); }},
    {"salvar_pdf_path", {"path", "dataUrl"}, 2, 0,
     [](const Args& a) { return salvar_pdf_path(a[0], a[1]); }},
    {"salvar_resultados", {"nomeArquivo", "conteudo"}, 2, 0,
     [](const Args& a) { return salvar_resultados(a[0], a[1]); }},
    {"salvar_pdf_desktop", {"nomeArquivo", "dataUrl"}, 2, 0,
     [](const Args& a) { return salvar_pdf_desktop(a[0], a[1]); }},
    {"salvar_historico_json", {"caminho", "conteudo", "versaoLida"}, 2, 1,
     [](const Args& a) { return salvar_historico_json(a[0], a[1], a.optional[0]); }},
    {"guardar_copia_historico", {"caminho", "conteudo"}, 2, 0,
     [](const Args& a) { return guardar_copia_historico(a[0], a[1]); }},
    {"estado_arquivo", {"caminho"}, 1, 0, [](const Args& a) { return estado_arquivo(a[0]); }},
};

// Byte for byte and case-sensitive, so "LER_ARQUIVO" or a trailing blank is no command.
const Command* find_command(std::string_view name) {
    for (const Command& c : command_table)
        if (c.name == name) return &c;
    return nullptr;
}

InvokeResult not_found(std::string_view name) {
    // The first field is false only here; every other answer sets it to true.
    return {false, false, "Command " + std::string(name) + " not found"};
}

std::string arg_error(const Command& c, std::string_view key, const std::string& reason) {
    // For example, key "caminho" of ler_arquivo gives "invalid args `caminho` for command
    // `ler_arquivo`: " followed by the reason.
    return "invalid args `" + std::string(key) + "` for command `" + std::string(c.name) +
           "`: " + reason;
}

std::string describe(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean:
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            // Scalars show their value, so 5 gives "number `5`"; objects and arrays give only
            // their type name.
            return std::string(v.type_name()) + " `" + v.dump() + "`";
        default: return v.type_name();
    }
}

int hex4(std::string_view s, std::size_t at) {
    // Fewer than four characters left, or any non-hex digit, gives -1. A result from 0 to 0xFFFF
    // is always a whole escape.
    if (at + 4 > s.size()) return -1;
    int v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
        const char c = s[k];
        const int d = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The page's texts may hold half of a surrogate pair (an emoji cut in two), which
// its JSON writer sends as a lone "\udXXX" escape and the JSON reader refuses,
// taking the whole call with it. Such an escape stands for U+FFFD instead.
std::string with_lone_surrogates_replaced(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out += json[i++];
            continue;
        }
        const int unit = json[i + 1] == 'u' ? hex4(json, i + 2) : -1;
        if (unit < 0xD800 || unit > 0xDFFF) {
            out.append(json.substr(i, 2));
            i += 2;
            continue;
        }
        // hex4 succeeded, so i + 6 lies within the text and substr cannot throw. Only a high half
        // followed by an escaped low half counts as a pair.
        const bool paired = unit <= 0xDBFF && json.substr(i + 6, 2) == "\\u" &&
                            hex4(json, i + 8) >= 0xDC00 && hex4(json, i + 8) <= 0xDFFF;
        if (paired) {
            out.append(json.substr(i, 12));
            i += 12;
        } else {
            out += "\\ufffd";
            i += 6;
        }
    }
    return out;
}

// The page's arguments are nearly always one object of texts, and a history
// or a PDF makes them tens of megabytes; the general JSON reader takes about a
// second for that. This reader takes exactly that form in one pass and gives
// up (nullopt) at anything else, which the general reader then handles.
class FlatTextObject {
public:
    explicit FlatTextObject(std::string_view text) : s_(text) {}

    // Accepts only { "key": "text", ... } with blanks between tokens and nothing but blanks after
    // the closing brace. A number, null, nested value or trailing comma gives nullopt. Members are
    // kept in order, duplicates included.
    std::optional<std::vector<std::pair<std::string, std::string>>> read() {
        std::vector<std::pair<std::string, std::string>> members;
        blanks();
        if (!take('{')) return std::nullopt;
        blanks();
        if (take('}')) return end() ? std::optional(std::move(members)) : std::nullopt;
        for (;;) {
            std::pair<std::string, std::string> m;
            if (!string(m.first)) return std::nullopt;
            blanks();
            if (!take(':')) return std::nullopt;
            blanks();
            if (!string(m.second)) return std::nullopt;
            members.push_back(std::move(m));
            blanks();
            if (take(',')) {
                blanks();
                continue;
            }
            if (take('}')) return end() ? std::optional(std::move(members)) : std::nullopt;
            return std::nullopt;
        }
    }

private:
    bool end() {
        blanks();
        return i_ == s_.size();
    }
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    static void put_utf8(std::string& out, unsigned cp) {
        // cp is at most 0x10FFFF here. For example, U+00E9 gives C3 A9, from 0xC0 | 3 and 0x80 |
        // 0x29.
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    // Length of the well-formed UTF-8 sequence at i_, or 0.
    std::size_t utf8_sequence() const {
        // b(k) is read only after cont has checked k against the bytes left, and b(0) is in range
        // because the caller stopped on a byte there.
        const auto b = [this](std::size_t k) { return static_cast<unsigned char>(s_[i_ + k]); };
        const std::size_t left = s_.size() - i_;
        const unsigned c = b(0);
        const auto cont = [&](std::size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
        // Lead bytes 0x80 to 0xC1 and above 0xF4 give 0, which refuses stray continuation bytes
        // and overlong two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
        if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(1) || !cont(2)) return 0;
            if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
            if (c == 0xED && b(1) > 0x9F) return 0;  // surrogate
            return 3;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3)) return 0;
            // The first test refuses overlong four-byte forms; the second refuses code points
            // above U+10FFFF.
            if (c == 0xF0 && b(1) < 0x90) return 0;
            if (c == 0xF4 && b(1) > 0x8F) return 0;
            return 4;
        }
        return 0;
    }
    bool string(std::string& out) {
        if (!take('"')) return false;
        for (;;) {
            const std::size_t run = i_;
            // Plain bytes are scanned and then appended as one run rather than byte by byte.
            while (i_ < s_.size()) {
                const unsigned char c = static_cast<unsigned char>(s_[i_]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                if (c < 0x80) {
                    ++i_;
                    continue;
                }
                const std::size_t n = utf8_sequence();
                if (n == 0) return false;
                i_ += n;
            }
            out.append(s_.substr(run, i_ - run));
            if (i_ >= s_.size()) return false;
            const char c = s_[i_++];
            if (c == '"') return true;
            // A raw byte below 0x20 ends the scan above and fails here, since JSON needs it
            // escaped.
            if (c != '\\' || i_ >= s_.size()) return false;  // a raw control character
            switch (s_[i_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    const int unit = hex4(s_, i_);
                    if (unit < 0) return false;
                    i_ += 4;
                    if (unit < 0xD800 || unit > 0xDFFF) {
                        put_utf8(out, unsigned(unit));
                        break;
                    }
                    // Only whole pairs here; half of one is the general reader's case.
                    if (unit > 0xDBFF || s_.substr(i_, 2) != "\\u") return false;
                    const int low = hex4(s_, i_ + 2);
                    if (low < 0xDC00 || low > 0xDFFF) return false;
                    i_ += 6;
                    // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    put_utf8(out, 0x10000u + ((unsigned(unit) - 0xD800u) << 10) + (unsigned(low) - 0xDC00u));
                    break;
                }
                default: return false;
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

nlohmann::json parse_arguments(std::string_view json_args) {
    nlohmann::json j = nlohmann::json::parse(json_args, nullptr, false);
    // Both parses run without exceptions. If the retry also fails, the discarded value is no
    // object, and the first required key is reported missing.
    if (j.is_discarded()) j = nlohmann::json::parse(with_lone_surrogates_replaced(json_args), nullptr, false);
    return j;
}

InvokeResult run(const Command& c, Args args) {
    // Pads optional to the row's count; the bytes-payload path passes none at all.
    args.optional.resize(c.optional_count);
    CommandResult r = c.run(args);
    return {true, r.ok, std::move(r.text)};
}

}  // namespace

InvokeResult invoke_dispatcher(std::string_view command, std::string_view json_args) {
    return invoke_dispatcher(command, json_args, {});
}

InvokeResult invoke_dispatcher(std::string_view command, std::string_view json_args, TextMembers texts) {
    const Command* c = find_command(command);
    if (!c) return not_found(command);
    Args args;
    // A command without keys ignores json_args entirely, even text that is not JSON.
    if (c->all_keys() == 0) return run(*c, std::move(args));
    const auto missing = [&](std::string_view key) {
        return InvokeResult{true, false,
                            arg_error(*c, key,
                                      "command " + std::string(c->name) + " missing required key " +
                                          std::string(key))};
    };
    // Keys given as texts are taken as they are; the rest come from the JSON.
    auto given = [&](std::string_view key) {
        return std::find_if(texts.begin(), texts.end(), [&](const auto& m) { return m.first == key; });
    };
    bool all_given = true;
    // Optional keys count too: when one is not among the texts, the JSON is read for it.
    for (std::size_t i = 0; i < c->all_keys(); ++i) all_given = all_given && given(c->keys[i]) != texts.end();
    if (all_given) {
        // given finds the first text of a name, and its value is moved out.
        for (std::size_t i = 0; i < c->key_count; ++i) args.required.push_back(std::move(given(c->keys[i])->second));
        for (std::size_t i = c->key_count; i < c->all_keys(); ++i)
            args.optional.emplace_back(std::move(given(c->keys[i])->second));
        return run(*c, std::move(args));
    }
    if (auto members = FlatTextObject(json_args).read()) {
        // Texts go after the JSON members, so with the last-wins search below, a text beats a JSON
        // member of the same name.
        for (auto& t : texts) members->push_back(std::move(t));
        for (std::size_t i = 0; i < c->all_keys(); ++i) {
            // The last of equal names counts, as with the general reader.
            auto it = std::find_if(members->rbegin(), members->rend(),
                                   [&](const auto& m) { return m.first == c->keys[i]; });
            if (i >= c->key_count) {
                // An optional key absent from the object becomes nullopt. An optional key set to
                // null never gets here, because null makes the flat read fail.
                args.optional.push_back(it == members->rend() ? std::nullopt
                                                              : std::optional(std::move(it->second)));
                continue;
            }
            if (it == members->rend()) return missing(c->keys[i]);
            args.required.push_back(std::move(it->second));
        }
        return run(*c, std::move(args));
    }
    {
        const nlohmann::json j = parse_arguments(json_args);
        for (std::size_t i = 0; i < c->all_keys(); ++i) {
            std::string_view key = c->keys[i];
            const bool optional = i >= c->key_count;
            std::optional<std::string> value;
            // Texts still win over the JSON here, as in the fast path.
            if (auto t = given(key); t != texts.end()) {
                value = std::move(t->second);
            } else {
                auto it = j.is_object() ? j.find(std::string(key)) : j.end();
                // Null counts as absent only for optional keys. A required null falls to the type
                // error "invalid type: null, expected a string".
                const bool absent = !j.is_object() || it == j.end() || (optional && it->is_null());
                if (absent && !optional) return missing(key);
                if (!absent && !it->is_string()) {
                    return {true, false,
                            arg_error(*c, key, "invalid type: " + describe(*it) + ", expected a string")};
                }
                if (!absent) value = it->get<std::string>();
            }
            // value is set here for every required key, because an absent one has already
            // returned.
            if (optional) args.optional.push_back(std::move(value));
            else args.required.push_back(std::move(*value));
        }
    }
    return run(*c, std::move(args));
}

InvokeResult invoke_dispatcher(std::string_view command, RawBytesPayload) {
    const Command* c = find_command(command);
    if (!c) return not_found(command);
    // Only required keys refuse a bytes payload, and the error names the first of them. A row with
    // only optional keys would run with them absent.
    if (c->key_count > 0) {
        std::string_view key = c->keys[0];
        return {true, false,
                arg_error(*c, key,
                          "command " + std::string(c->name) + " expected a value for key " +
                              std::string(key) + " but the IPC call used a bytes payload")};
    }
    return run(*c, {});
}

// Reads only the JSON, never texts. Other commands, or a key that is absent or not a string, give
// an empty text.
std::string file_written_by(std::string_view command, std::string_view json_args) {
    const nlohmann::json j = parse_arguments(json_args);
    auto text = [&](const char* key) -> std::string {
        auto it = j.is_object() ? j.find(key) : j.end();
        return j.is_object() && it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Each command's own folder for a bare file name, as it writes it.
    auto in_folder = [](std::optional<std::string> folder, const std::string& name) {
        // An empty name stays empty, so a missing key gives no path. When desktop_dir finds no
        // folder, the name is returned without one.
        if (name.empty()) return name;
        return folder ? join_path(*folder, to_native_separators(name)) : to_native_separators(name);
    };
    if (command == "salvar_historico_json") return to_native_separators(text("caminho"));
    if (command == "salvar_pdf_path") return to_native_separators(text("path"));
    // app_folder_path names the folder without creating it, so asking leaves the disk untouched.
    if (command == "salvar_pdf_desktop") return in_folder(app_folder_path(), text("nomeArquivo"));
    if (command == "salvar_resultados") return in_folder(desktop_dir(), text("nomeArquivo"));
    return {};
}

}  // namespace qoa::core
