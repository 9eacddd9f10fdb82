// vantle-daemon-pack: packs the daemon executables the app carries.
//
//   vantle-daemon-pack keygen KEYFOLDER SOURCE
//       Makes an Ed25519 key pair in KEYFOLDER (signing.key, mode 0600, and signing.pub) unless
//       one is there, and writes SOURCE: a C++ file holding the public half for the app.
//   vantle-daemon-pack keygen-looks KEYFOLDER SOURCE
//       The same for the key that signs the looks catalogue the service publishes: SOURCE holds
//       LooksSignature::trustedKey.
//   vantle-daemon-pack pack [--name PROGRAM] KEYFILE OUTFOLDER VERSION PLATFORM EXECUTABLE [PLATFORM EXECUTABLE]...
//       Writes OUTFOLDER/<release>.zst per platform, manifest.json (version; per platform the
//       release file name, size and SHA-256 of the executable) and manifest.json.sig (Base64).
//       The release files are named PROGRAM-<platform> (PROGRAM is vantled unless given: the
//       carried vantle-service is packed the same way).
//   vantle-daemon-pack sign KEYFILE FILE
//       Prints the Base64 Ed25519 signature of FILE's bytes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <sodium.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "vantle-daemon-pack: %s\n", qUtf8Printable(text));
    std::exit(1);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

void writeAll(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (permissions)
        file.setPermissions(permissions);
    if (file.write(data) != data.size())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// Writes only when the bytes differ, so that what depends on the file is not built again.
void writeIfChanged(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.readAll() == data)
        return;
    file.close();
    writeAll(path, data);
}

QByteArray secretKey(const QString &path)
{
    const QByteArray key = readAll(path);
    if (key.size() != crypto_sign_SECRETKEYBYTES)
        fail(QStringLiteral("%1 is not an Ed25519 secret key").arg(path));
    return key;
}

QByteArray signature(const QByteArray &secret, const QByteArray &message)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char *>(secret.constData()));
    return signature;
}

int keygen(const QString &folder, const QString &source, bool looks = false)
{
    QDir().mkpath(folder);
    const QString secretPath = folder + QStringLiteral("/signing.key");
    const QString publicPath = folder + QStringLiteral("/signing.pub");
    if (!QFile::exists(secretPath) || !QFile::exists(publicPath)) {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        unsigned char sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        writeAll(secretPath, QByteArray(reinterpret_cast<const char *>(sk), sizeof sk),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sodium_memzero(sk, sizeof sk);
        writeAll(publicPath, QByteArray(reinterpret_cast<const char *>(pk), sizeof pk));
    }
    const QByteArray pk = readAll(publicPath);
    if (pk.size() != crypto_sign_PUBLICKEYBYTES)
        fail(QStringLiteral("%1 is not an Ed25519 public key").arg(publicPath));
    QByteArray text = looks
        ? QByteArray("// Made by the build (vantle-daemon-pack keygen-looks): the public half of the key that\n"
                     "// signs the looks catalogue. The private half stays in the build folder.\n"
                     "#include \"core/LooksSignature.h\"\n\n"
                     "const std::array<unsigned char, 32> LooksSignature::trustedKey = {")
        : QByteArray("// Made by the build (vantle-daemon-pack keygen): the public half of the key that signs the\n"
                     "// daemon releases this build carries. The private half stays in the build folder.\n"
                     "#include \"core/daemon/DaemonRelease.h\"\n\n"
                     "const std::array<unsigned char, 32> DaemonRelease::trustedKey = {");
    for (int i = 0; i < pk.size(); ++i)
        text += (i ? ", " : "") + QByteArray::number(uchar(pk[i]));
    text += "};\n";
    writeIfChanged(source, text);
    return 0;
}

QString releaseName(const QString &program, const QString &platform)
{
    return program + QLatin1Char('-') + platform.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

QByteArray compressed(const QByteArray &data)
{
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(data.size()))), '\0');
    const size_t n = ZSTD_compress(out.data(), size_t(out.size()), data.constData(), size_t(data.size()), 19);
    if (ZSTD_isError(n))
        fail(QStringLiteral("zstd: %1").arg(QString::fromUtf8(ZSTD_getErrorName(n))));
    out.resize(qsizetype(n));
    return out;
}

int pack(QStringList args)
{
    QString program = QStringLiteral("vantled");
    if (args.size() >= 2 && args[0] == QLatin1String("--name")) {
        program = args[1];
        args.remove(0, 2);
    }
    if (args.size() < 5 || (args.size() - 3) % 2 != 0)
        fail(QStringLiteral("pack needs KEYFILE OUTFOLDER VERSION and PLATFORM EXECUTABLE pairs"));
    const QByteArray secret = secretKey(args[0]);
    QDir out(args[1]);
    out.mkpath(QStringLiteral("."));
    // Releases of an earlier build (another platform list) must not linger beside the manifest.
    for (const QString &old : out.entryList({QStringLiteral("*.zst")}, QDir::Files))
        out.remove(old);
    QJsonArray releases;
    for (int i = 3; i + 1 < args.size(); i += 2) {
        const QString platform = args[i];
        const QByteArray executable = readAll(args[i + 1]);
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(executable.constData()), quint64(executable.size()));
        const QString file = releaseName(program, platform);
        writeAll(out.filePath(file + QStringLiteral(".zst")), compressed(executable));
        releases.append(QJsonObject{
            {QStringLiteral("platform"), platform},
            {QStringLiteral("file"), file},
            {QStringLiteral("size"), double(executable.size())},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex())},
        });
    }
    const QByteArray manifest = QJsonDocument(
                                    QJsonObject{{QStringLiteral("version"), args[2]}, {QStringLiteral("releases"), releases}})
                                    .toJson(QJsonDocument::Indented);
    writeAll(out.filePath(QStringLiteral("manifest.json")), manifest);
    writeAll(out.filePath(QStringLiteral("manifest.json.sig")), signature(secret, manifest).toBase64() + '\n');
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (sodium_init() < 0)
        fail(QStringLiteral("libsodium did not start"));
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString command = args.value(0);
    if (!args.isEmpty())
        args.removeFirst();
    if (command == QLatin1String("keygen") && args.size() == 2)
        return keygen(args[0], args[1]);
    if (command == QLatin1String("keygen-looks") && args.size() == 2)
        return keygen(args[0], args[1], true);
    if (command == QLatin1String("pack"))
        return pack(args);
    if (command == QLatin1String("sign") && args.size() == 2) {
        std::printf("%s\n", signature(secretKey(args[0]), readAll(args[1])).toBase64().constData());
        return 0;
    }
    fail(QStringLiteral(
        "usage: keygen KEYFOLDER SOURCE | keygen-looks KEYFOLDER SOURCE | pack [--name PROGRAM] KEYFILE OUTFOLDER VERSION PLATFORM EXECUTABLE... | sign KEYFILE FILE"));
}
