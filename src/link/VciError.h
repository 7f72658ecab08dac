#pragma once
#include <QString>
#include <optional>

// Failure of the adapter link: domain "KLVci", a negative code and the text shown to the user.
struct KLVciError {
    static constexpr const char *domain = "KLVci";

    // BLE connect
    static constexpr int deviceNotInScan = -1;
    static constexpr int bleConnectTimeout = -2;
    static constexpr int bleSetupFailed = -3;
    static constexpr int bleNoCharacteristics = -4;
    // Wi-Fi connect
    static constexpr int invalidTcpPort = -10;
    static constexpr int wifiConnectFailed = -11;

    int code = 0;
    QString description;

    bool operator==(const KLVciError &) const = default;
};

// Outcome of a connect attempt: the connected adapter's name, or the error.
struct KLConnectResult {
    QString name;
    std::optional<KLVciError> error;

    bool ok() const { return !error.has_value(); }
    static KLConnectResult success(QString name) { return {std::move(name), std::nullopt}; }
    static KLConnectResult failure(int code, QString text) { return {{}, KLVciError{code, std::move(text)}}; }
};
