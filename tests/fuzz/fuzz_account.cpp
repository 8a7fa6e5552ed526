// The account answer: any body, read the way a sign-in reads it.
#include <QJsonDocument>

#include "fuzz_support.h"
#include "playlist/xtream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::quiet();
    const std::optional<QJsonValue> account =
        velto::read_user_data(velto::fuzz::answer(velto::fuzz::bytes(data, size)));
    if (account && account->isObject())
        velto::fuzz::touch(QString::fromUtf8(QJsonDocument(account->toObject()).toJson()));
    return 0;
}
