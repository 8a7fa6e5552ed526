#include "playlist/playlist_secrets.h"

#include <QByteArray>
#include <QUrl>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "playlist/channel.h"
#include "playlist/m3u.h"

namespace velto {

namespace {

// Bounds on what one playlist makes remembered and tracked: a real playlist carries one account, a hostile
// one must not make every later mask slow or this reader's memory grow with its entries.
constexpr std::size_t max_path_secrets = 8;
constexpr std::size_t max_bare_secrets = 16;
constexpr std::size_t max_hosts = 64;
constexpr std::size_t max_pairs_per_host = 16;
constexpr std::size_t max_known_users = 64;

constexpr std::array<std::string_view, 3> path_markers = {"live", "movie", "series"};

bool is_marker(std::string_view segment) {
    for (const std::string_view marker : path_markers) {
        if (segment == marker) return true;
    }
    return false;
}

std::string decoded(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return std::string(text);
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    return bytes.toStdString();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "<digits>" or "<digits>.<ext>": the stream id a provider's live address ends in.
bool is_stream_id(std::string_view segment) {
    std::size_t i = 0;
    while (i < segment.size() && is_digit(segment[i])) ++i;
    if (i == 0) return false;
    if (i == segment.size()) return true;
    if (segment[i] != '.') return false;
    const std::string_view ext = segment.substr(i + 1);
    if (ext.empty() || ext.size() > 8) return false;
    for (const char c : ext) {
        if (!is_alnum(c)) return false;
    }
    return true;
}

// A query value both as written and with "+" read as a space, each percent-decoded.
std::vector<QString> query_value_forms(const QByteArray& raw) {
    std::vector<QString> forms{QUrl::fromPercentEncoding(raw)};
    if (raw.contains('+')) {
        QByteArray spaced = raw;
        spaced.replace('+', ' ');
        forms.push_back(QUrl::fromPercentEncoding(spaced));
    }
    return forms;
}

}  // namespace

struct PlaylistSecrets::State {
    struct Pair {
        std::string user;  // decoded
        std::string password;
        qsizetype count = 0;
    };
    struct Host {
        std::vector<Pair> pairs;
        bool overflow = false;  // more distinct pairs than tracked: not one account's playlist
    };

    std::unordered_set<std::string> users;
    std::unordered_set<std::string> path_secrets;
    std::unordered_set<std::string> bare_secrets;
    std::unordered_map<std::string, Host> hosts;
    // The entries of a playlist mostly repeat the last one's host and account: that case costs no lookup.
    std::string same_start;  // the last entry's address up to the slash after its password, if it had one
    bool same_start_bare = false;
    std::string last_host;
    std::string last_user_raw, last_password_raw;
    Host* last_host_state = nullptr;
    Pair* last_pair = nullptr;
    std::string last_path_secret_raw;
    bool finished = false;

    void add_user(std::string user) {
        if (!user.empty() && users.size() < max_known_users) users.insert(std::move(user));
    }

    void remember_path_secret(std::string_view raw) {
        if (raw == last_path_secret_raw) return;
        last_path_secret_raw.assign(raw);
        std::string password = decoded(raw);
        if (password.empty() || path_secrets.count(password) || path_secrets.size() >= max_path_secrets) return;
        remember_secret(QString::fromStdString(password));
        path_secrets.insert(std::move(password));
    }

    void remember_bare_secret(const std::string& password) {
        if (password.empty() || bare_secrets.count(password) || bare_secrets.size() >= max_bare_secrets) return;
        if (!path_secrets.count(password)) remember_secret(QString::fromStdString(password));
        bare_secrets.insert(password);
    }

    void bare_entry(std::string_view host, std::string_view user_raw, std::string_view password_raw) {
        if (last_pair && host == last_host && user_raw == last_user_raw && password_raw == last_password_raw) {
            ++last_pair->count;
            return;
        }
        std::string user = decoded(user_raw);
        std::string password = decoded(password_raw);
        if (users.count(user)) remember_bare_secret(password);

        Host* state = nullptr;
        if (last_host_state && host == last_host) {
            state = last_host_state;
        } else if (auto found = hosts.find(std::string(host)); found != hosts.end()) {
            state = &found->second;
        } else if (hosts.size() < max_hosts) {
            state = &hosts[std::string(host)];
        }
        last_host.assign(host);
        last_host_state = state;
        last_pair = nullptr;
        if (!state || state->overflow) return;
        for (Pair& pair : state->pairs) {
            if (pair.user == user && pair.password == password) last_pair = &pair;
        }
        if (!last_pair) {
            if (state->pairs.size() >= max_pairs_per_host) {
                state->overflow = true;
                state->pairs.clear();
                return;
            }
            state->pairs.push_back({std::move(user), std::move(password), 0});
            last_pair = &state->pairs.back();
        }
        ++last_pair->count;
        last_user_raw.assign(user_raw);
        last_password_raw.assign(password_raw);
    }
};

PlaylistSecrets::PlaylistSecrets(const QString& source) : d(std::make_unique<State>()) {
    if (!is_m3u_url(source)) return;
    const QUrl url(source);
    if (const QString password = url.password(QUrl::FullyDecoded); !password.isEmpty()) {
        remember_secret(password);
        d->add_user(url.userName(QUrl::FullyDecoded).toStdString());
    }
    // Read from the text itself: QUrlQuery would keep "+" and match the keys in one case only.
    const QByteArray text = source.toUtf8();
    const qsizetype question = text.indexOf('?');
    if (question < 0) return;
    qsizetype end = text.indexOf('#', question);
    if (end < 0) end = text.size();
    for (const QByteArray& item : text.mid(question + 1, end - question - 1).split('&')) {
        const qsizetype equals = item.indexOf('=');
        if (equals < 0) continue;
        const QByteArray key = item.first(equals).toLower();
        const QByteArray value = item.mid(equals + 1);
        if (key == "password") {
            for (const QString& form : query_value_forms(value)) remember_secret(form);
        } else if (key == "username") {
            for (const QString& form : query_value_forms(value)) d->add_user(form.toStdString());
        }
    }
}

PlaylistSecrets::~PlaylistSecrets() = default;

void PlaylistSecrets::entry(std::string_view url) {
    // Most entries of a provider's playlist start like the one before up to the account: then only what
    // follows needs a look.
    if (!d->same_start.empty() && url.size() > d->same_start.size() &&
        url.compare(0, d->same_start.size(), d->same_start) == 0) {
        if (!d->same_start_bare) return;  // the same marker, user name and password as before
        std::string_view id = url.substr(d->same_start.size());
        if (const std::size_t cut = id.find_first_of("?#"); cut != std::string_view::npos) id = id.substr(0, cut);
        if (is_stream_id(id)) {
            ++d->last_pair->count;
            return;
        }
    }
    d->same_start.clear();

    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return;
    std::string_view rest = url.substr(scheme + 3);
    const std::size_t authority_end = rest.find_first_of("/?#");
    if (authority_end == std::string_view::npos || rest[authority_end] != '/') return;
    std::string_view host = rest.substr(0, authority_end);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    std::string_view path = rest.substr(authority_end);
    if (const std::size_t cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);

    // The path's segments, as far as either form needs them.
    constexpr std::size_t most = 8;
    std::array<std::string_view, most> segments;
    std::size_t count = 0;
    for (std::size_t from = 1; count < most;) {
        const std::size_t slash = path.find('/', from);
        segments[count++] = path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    // The address up to and including the slash after `segment`.
    const auto start_through = [url](std::string_view segment) {
        return url.substr(0, static_cast<std::size_t>(segment.data() - url.data()) + segment.size() + 1);
    };

    // "/live/USER/PASSWORD/..." (the marker anywhere, as the mask finds it).
    for (std::size_t i = 0; i + 3 < count; ++i) {
        if (is_marker(segments[i]) && !segments[i + 1].empty() && !segments[i + 2].empty()) {
            d->add_user(decoded(segments[i + 1]));
            d->remember_path_secret(segments[i + 2]);
            d->same_start.assign(start_through(segments[i + 2]));
            d->same_start_bare = false;
            return;
        }
    }
    // "/A/B/1234[.ext]", the whole path.
    if (count == 3 && !segments[0].empty() && !segments[1].empty() && !is_marker(segments[0]) &&
        !is_marker(segments[1]) && is_stream_id(segments[2])) {
        d->bare_entry(host, segments[0], segments[1]);
        if (d->last_pair) {
            d->same_start.assign(start_through(segments[1]));
            d->same_start_bare = true;
        }
    }
}

void PlaylistSecrets::finish() {
    if (d->finished) return;
    d->finished = true;
    // A user name known by now (from a path-form entry after the bare ones) marks its pairs too.
    for (const auto& [host, state] : d->hosts) {
        for (const State::Pair& pair : state.pairs) {
            if (d->users.count(pair.user)) d->remember_bare_secret(pair.password);
        }
    }
    for (const auto& [host, state] : d->hosts) {
        if (!state.overflow && state.pairs.size() == 1 && state.pairs.front().count >= 2)
            d->remember_bare_secret(state.pairs.front().password);
    }
}

}  // namespace velto
