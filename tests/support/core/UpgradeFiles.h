#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An Ed25519 key pair made for one test (libsodium); no key is kept anywhere.
struct UpgradeKeyPair
{
    UpgradeKeyPair();
    QString publicBase64() const;
    QByteArray sign(const QByteArray &bytes) const; // base64 of the detached signature, one line

    QByteArray publicKey;
    QByteArray secretKey;
};

// One module as an upgrade server offers it: the bytes it serves (null: none) and the bytes the list announces
// (null: the served ones).
struct OfferedModule
{
    QString type;
    QString version;
    QString name;
    QByteArray served;
    QByteArray announced = {};
};

// Writes the files, the module list and its signature (by `signer`) under folder/upgradefiles/.
void publishUpgrade(const QString &folder, const QList<OfferedModule> &modules, const UpgradeKeyPair &signer);
void writeTestFile(const QString &file, const QByteArray &bytes);
