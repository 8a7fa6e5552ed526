#pragma once

#include <QString>
#include <memory>
#include <string_view>

namespace velto {

// Finds the account password that a playlist carries and remembers it (remember_secret), so that the
// addresses its entries are played, logged and stored under are masked. A provider's playlist lists live
// channels as "http://host/USER/PASSWORD/1234", a form mask_credentials cannot tell from an ordinary path
// unless it knows the password.
//
// What counts as the password:
// - the playlist address's "password" query value (the key in any case), as written and with "+" read as
//   a space, the way the provider's PHP reads it;
// - the password of the address's "user:password@" part;
// - the password segment of every entry of the form "/live|movie|series/USER/PASSWORD/...";
// - the B segment of entries of the bare form "/A/B/<digits>[.ext]" when A is a user name known from the
//   above, or when at least two such entries of a host all share one A/B pair (a provider's playlist).
// A playlist remembers a bounded number of passwords, so a hostile one cannot slow masking down.
class PlaylistSecrets {
public:
    // Remembers at once what the playlist's own address shows; a file path shows nothing.
    explicit PlaylistSecrets(const QString& source);
    ~PlaylistSecrets();
    PlaylistSecrets(const PlaylistSecrets&) = delete;
    PlaylistSecrets& operator=(const PlaylistSecrets&) = delete;

    // An entry's address as read (UTF-8). Cheap: it runs for every entry of playlists of millions.
    void entry(std::string_view url);
    // Remembers what the entries showed together. Called once the entries are read (or the read stopped).
    void finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace velto
