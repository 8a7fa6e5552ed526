// Credential masking: any text, and series stubs built from any server, user name, password and id.
// Besides not crashing, a stub's password must never come out in the clear.
#include <QStringList>
#include <cstdlib>

#include "fuzz_support.h"
#include "playlist/channel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::quiet();
    const QString text = QString::fromUtf8(velto::fuzz::bytes(data, size));
    velto::fuzz::touch(velto::mask_credentials(text));

    // The same bytes read as four fields split at NUL: server, user name, password, series id.
    const QStringList parts = text.split(QChar(0));
    if (parts.size() != 4) return 0;
    const QString &server = parts[0], &user = parts[1], &password = parts[2], &id = parts[3];
    const QString bars = QStringLiteral("|||");
    const QString stub = server + bars + user + bars + password + bars + id;
    const QString masked = velto::mask_credentials(stub);
    // Only a password that cannot be confused with what is kept or with the stars themselves is checked.
    const bool distinct = password.size() >= 3 && !password.contains(QLatin1Char('*')) &&
                          !password.contains(QLatin1Char('|')) && !(server + bars + user + bars).contains(password) &&
                          !(bars + id).contains(password);
    if (distinct && masked.contains(password)) std::abort();
    return 0;
}
