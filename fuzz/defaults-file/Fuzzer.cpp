// The defaults file: JsonDefaultsStore::readFile over any bytes, and every
// decoded value encoded and decoded again (a value read must survive a write).
#include "FuzzInput.h"

#include "Platform/JsonDefaultsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using ferrick::platform::JsonDefaultsStore;
    QString error;
    QMap<QString, QString> undecodable;
    const auto values = JsonDefaultsStore::readFile(fuzz::inputFile(data, size, QStringLiteral("defaults.json")),
                                                    &error, &undecodable);
    if (!values)
        return 0;
    for (auto it = values->begin(); it != values->end(); ++it) {
        QString again;
        const QVariant decoded = JsonDefaultsStore::decodeValue(JsonDefaultsStore::encodeValue(it.value()), &again);
        if (!decoded.isValid())
            __builtin_trap();
    }
    return 0;
}
