/*
 * Makes a libsodium signing key pair and lays out an upgrade folder for tests: each module's file,
 * a tab-separated list that describes them, and a detached signature of that list.
 */
#include "UpgradeFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sodium.h>

// The buffers are sized to libsodium's key lengths before crypto_sign_keypair fills them.
UpgradeKeyPair::UpgradeKeyPair()
    : publicKey(crypto_sign_PUBLICKEYBYTES, '\0')
    , secretKey(crypto_sign_SECRETKEYBYTES, '\0')
{
    // sodium_init must succeed before any other libsodium call, and a failure ends the test run.
    if (sodium_init() < 0)
        qFatal("libsodium did not start");
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                        reinterpret_cast<unsigned char *>(secretKey.data()));
}

QString UpgradeKeyPair::publicBase64() const
{
    return QString::fromLatin1(publicKey.toBase64());
}

QByteArray UpgradeKeyPair::sign(const QByteArray &bytes) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(bytes.constData()), quint64(bytes.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    // The detached Ed25519 signature is returned as base64 with a trailing newline, the form
    // written to the .sig file.
    return signature.toBase64() + '\n';
}

void writeTestFile(const QString &file, const QByteArray &bytes)
{
    // Missing parent folders are created first, and failing to open the file or to write all of it
    // is fatal.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
}

void publishUpgrade(const QString &folder, const QList<OfferedModule> &modules, const UpgradeKeyPair &signer)
{
    const QString base = folder + QStringLiteral("/upgradefiles/");
    QByteArray list;
    for (const OfferedModule &m : modules) {
        // A null served array writes no file, so a test can list a module that cannot be
        // downloaded.
        if (!m.served.isNull())
            writeTestFile(base + QString(m.name).replace(u'\\', u'/'), m.served);
        // Size and SHA-256 come from announced when it is set, else from served, so a test can
        // make the list disagree with the file served.
        const QByteArray announced = m.announced.isNull() ? m.served : m.announced;
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(announced, QCryptographicHash::Sha256).toHex());
        list += (QStringList{m.type, m.version, m.name, QString::number(announced.size()), hash}.join(u'\t') + u'\n')
                    .toUtf8();
    }
    writeTestFile(base + QStringLiteral("tvyesfdj2.mcf"), list);
    writeTestFile(base + QStringLiteral("tvyesfdj2.mcf.sig"), signer.sign(list));
}
