#include "core/keys/DeviceKeyFile.h"

#include "core/AppPaths.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray ecKeyPemBegin = "-----BEGIN EC PRIVATE KEY-----";
const QByteArray ecKeyPemEnd = "-----END EC PRIVATE KEY-----";

QString deviceKeyFileText(const char *text)
{
    return QCoreApplication::translate("DeviceKeyFile", text);
}

// The SEC1 key data in PEM armour, which OpenSSH reads as it is.
QByteArray ecKeyPem(const QByteArray &der)
{
    QByteArray out = ecKeyPemBegin + '\n';
    const QByteArray base64 = der.toBase64();
    for (qsizetype i = 0; i < base64.size(); i += 64)
        out += base64.mid(i, 64) + '\n';
    out += ecKeyPemEnd + '\n';
    return out;
}

// Writes `data` beside `path` in a new file of mode `mode`, then moves it into place.
void writeKeyFilePrivately(const QString &path, const QByteArray &data, mode_t mode)
{
    QByteArray aside = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(aside.data());
    if (fd < 0)
        throw SignerError(deviceKeyFileText("This device's key file couldn't be written: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
    bool ok = ::fchmod(fd, mode) == 0;
    qsizetype written = 0;
    while (ok && written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += n;
    }
    ok = ok && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok || ::rename(aside.constData(), QFile::encodeName(path).constData()) != 0) {
        const int failure = ok ? errno : error;
        ::unlink(aside.constData());
        throw SignerError(deviceKeyFileText("This device's key file couldn't be written: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(failure))));
    }
}
} // namespace

QString DeviceKeyFile::path()
{
    return AppPaths::appSupport() + QStringLiteral("/keys/id_ecdsa");
}

bool DeviceKeyFile::exists()
{
    return QFileInfo::exists(path());
}

std::shared_ptr<SecureEnclaveSigner> DeviceKeyFile::load()
{
    const QByteArray name = QFile::encodeName(path());
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        throw SignerError(deviceKeyFileText("This device's key file can't be read."));
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        throw SignerError(deviceKeyFileText("This device's key file %1 can be read by others, so Vantle won't use it. Make it "
                                            "private with: chmod 600 %1")
                              .arg(path()));
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        throw SignerError(deviceKeyFileText("This device's key file can't be read."));
    QByteArray text = file.readAll();
    const qsizetype begin = text.indexOf(ecKeyPemBegin);
    const qsizetype end = text.indexOf(ecKeyPemEnd);
    if (begin < 0 || end < begin)
        throw SignerError(deviceKeyFileText("This device's key file holds no key Vantle can read."));
    QByteArray body = text.mid(begin + ecKeyPemBegin.size(), end - begin - ecKeyPemBegin.size());
    body.replace('\n', "").replace('\r', "").replace(' ', "");
    QByteArray der = QByteArray::fromBase64(body);
    OPENSSL_cleanse(body.data(), size_t(body.size()));
    OPENSSL_cleanse(text.data(), size_t(text.size()));
    auto signer = SecureEnclaveSigner::fromBlob(der);
    OPENSSL_cleanse(der.data(), size_t(der.size()));
    return signer;
}

DeviceKey DeviceKeyFile::createDeviceKey(const QString &deviceName)
{
    DeviceKey out;
    out.signer = SecureEnclaveSigner::generate();
    out.publicLine = out.signer->publicKeyLine(deviceName.simplified());
    save(*out.signer, out.publicLine);
    out.created = true;
    return out;
}

void DeviceKeyFile::save(const SecureEnclaveSigner &signer, const QString &publicLine)
{
    const QString folder = QFileInfo(path()).absolutePath();
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        throw SignerError(deviceKeyFileText("The folder for this device's key couldn't be made: %1").arg(folder));
    QByteArray der = signer.blob();
    QByteArray text = ecKeyPem(der);
    OPENSSL_cleanse(der.data(), size_t(der.size()));
    try {
        writeKeyFilePrivately(path(), text, 0600);
    } catch (...) {
        OPENSSL_cleanse(text.data(), size_t(text.size()));
        throw;
    }
    OPENSSL_cleanse(text.data(), size_t(text.size()));
    writeKeyFilePrivately(path() + QStringLiteral(".pub"), publicLine.toUtf8() + '\n', 0644);
}
