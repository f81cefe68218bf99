#pragma once

#include <QString>

#include <optional>

class AppHome;

// The upgrade server's endpoint, kept in config/server_client.ini (section "server"), every value stored
// enciphered with the string cipher under the server key (Settings::serverCipherKey()).
struct ServerEndpoint
{
    static constexpr int DefaultMessagePort = 5882;
    static constexpr int DefaultTaskPort = 5881;

    QString host;
    int messagePort = DefaultMessagePort;
    int taskPort = DefaultTaskPort;
    QString nodeId;

    // nullopt when the file does not exist (the upgrade endpoint stays unset), or when a value cannot be
    // deciphered or a port is not a number (then *error says why). Absent keys take the defaults above and an
    // empty server name and node id.
    static std::optional<ServerEndpoint> load(const AppHome &home, const QString &key, QString *error = nullptr);
    // Writes the four values enciphered; false when the file cannot be written.
    bool save(const AppHome &home, const QString &key) const;

    static QString fileName(const AppHome &home);
};
